#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan, in build-fuzz/), seeds their corpora when missing
# and runs every target for SECONDS, two at a time.
#   fuzz/run_fuzzers.sh [--smoke] SECONDS [TARGET...]   (targets without the fuzz_ prefix; default all)
# Every target runs in libFuzzer's fork mode, which records each crash, leak, timeout and
# out-of-memory input in build-fuzz/artifacts/<target>/ and goes on fuzzing. Afterwards each
# artifact is run again and its report sorted by fuzz/classify_report.py: failures whose stack top
# lies in a third-party library (fuzz/KNOWN_ISSUES.md) are listed as known; any other makes the
# exit status nonzero. An artifact that runs cleanly on its own is listed as not reproduced.
# --smoke (what CI runs) only checks that every target builds and runs: a new finding in a short
# random run is listed as FOUND, for a developer to reproduce and fix, but does not fail the run,
# so that a run's luck does not decide whether an unrelated change lands.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/common.sh"

smoke=0
if [[ "${1:-}" == "--smoke" ]]; then
  smoke=1
  shift
fi
seconds="${1:?usage: fuzz/run_fuzzers.sh [--smoke] SECONDS [TARGET...]}"
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(raw csv parquet thrift mat mat_v73 hdf5 config)
build="$root/build-fuzz"
timeout_s=10   # one input running longer is a hang

kestrion_install_packages
# -O1: the instrumented library builds much faster, and libFuzzer's coverage does not need more.
CC=clang CXX=clang++ kestrion_build "$build" -DKESTRION_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" -- fuzz_all
[[ -d "$build/corpus" ]] || "$root/fuzz/make_corpora.sh" "$build"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"

# run_target <target>: one fork-mode run; its log goes to logs/<target>.log.
run_target() {
  local target="$1"
  local artifacts="$build/artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$artifacts" "$build/logs" "$build/corpus/$target"
  "$build/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -timeout="$timeout_s" -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
    "$build/corpus/$target" > "$build/logs/$target.log" 2>&1 || true
}

# Two at a time: the machine has two cores.
running=0
for target in "${targets[@]}"; do
  echo "fuzz_$target: running for ${seconds} s"
  run_target "$target" &
  running=$((running + 1))
  if (( running == 2 )); then wait -n; running=$((running - 1)); fi
done
wait

# The libFuzzer status lines: "#<runs>: cov: ... exec/s: ... time: <s>s ...".
status=0
found=0
for target in "${targets[@]}"; do
  last=$(grep -E '^#[0-9]+: cov:' "$build/logs/$target.log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  echo "fuzz_$target: ${runs:-0} executions in ${seconds} s, coverage ${cov:-?}"
  if [[ -z "$runs" ]]; then
    echo "  did not run: see $build/logs/$target.log"
    status=1
  fi
  for artifact in "$build/artifacts/$target"/*; do
    [[ -e "$artifact" ]] || continue
    if report=$("$build/fuzz/fuzz_$target" -timeout="$timeout_s" "$artifact" 2>&1); then
      # Leaks and crashes that needed the state of a long run (libhdf5's caches) may not come back.
      echo "  not reproduced  $artifact"
    elif verdict=$(/usr/bin/python3 "$root/fuzz/classify_report.py" <<<"$report"); then
      echo "  known  $(basename "$artifact"): $verdict"
    else
      echo "  FOUND  $artifact: $verdict"
      (( smoke )) || status=1
      found=$((found + 1))
    fi
  done
done
if (( smoke && found > 0 )); then
  echo "$found new finding(s) in our code: reproduce each with build-fuzz/fuzz/fuzz_<target> ARTIFACT and fix it"
fi
exit "$status"
