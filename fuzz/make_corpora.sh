#!/usr/bin/env bash
# Seeds the fuzz corpora from the fixtures: copies them into <build dir>/corpus/<target>/
# (default build-fuzz/). Targets whose first byte picks the reading options get seeds with a zero
# byte in front; the Thrift target gets every Parquet footer and first page header.
#   fuzz/make_corpora.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-fuzz}"
corpus="$build/corpus"
shared="$root/../shared/testdata"
max_seed_bytes=200000   # larger seeds only slow every run down

sources=("$root/tests/data")
if [[ -d "$shared" ]]; then
  sources+=("$shared")
else
  echo "make_corpora: $shared is missing; seeding from tests/data only"
fi

# seed_files <find name patterns...>: the fixtures of those names, small enough to seed with.
# tests/data/damaged/ is left out: its files crash or hang the HDF5 library at once.
seed_files() {
  local args=() pattern
  for pattern in "$@"; do args+=(-o -iname "$pattern"); done
  find "${sources[@]}" -type f -size -"${max_seed_bytes}"c -not -path "$root/tests/data/damaged/*" \
    \( "${args[@]:1}" \) -print0
}

# copy_seeds <target> <find name patterns...>
copy_seeds() {
  local target="$1"; shift
  mkdir -p "$corpus/$target"
  local file
  while IFS= read -r -d '' file; do
    cp "$file" "$corpus/$target/$(basename "$(dirname "$file")")_$(basename "$file")"
  done < <(seed_files "$@")
}

# copy_prefixed_seeds <target> <find name patterns...>: seeds with the options byte 0 in front.
copy_prefixed_seeds() {
  local target="$1"; shift
  mkdir -p "$corpus/$target"
  local file
  while IFS= read -r -d '' file; do
    { printf '\0'; cat "$file"; } > "$corpus/$target/$(basename "$(dirname "$file")")_$(basename "$file")"
  done < <(seed_files "$@")
}

is_hdf5() { [[ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" == "894844460d0a1a0a" ]]; }

copy_prefixed_seeds raw '*.sig' '*.bin'
copy_prefixed_seeds csv '*.csv' '*.txt'
copy_seeds parquet '*.parquet'
copy_seeds hdf5 '*.h5' '*.hdf5'
mkdir -p "$corpus/mat" "$corpus/mat_v73"
while IFS= read -r -d '' file; do
  name="$(basename "$(dirname "$file")")_$(basename "$file")"
  # v7.3 files carry the HDF5 signature after their 512-byte text header.
  if is_hdf5 <(tail -c +513 "$file"); then cp "$file" "$corpus/mat_v73/$name"; else cp "$file" "$corpus/mat/$name"; fi
done < <(seed_files '*.mat')
cp "$corpus/mat_v73/"* "$corpus/hdf5/" 2>/dev/null || true

mkdir -p "$corpus/thrift"
seed_files '*.parquet' | /usr/bin/python3 -c '
import os, struct, sys
out = sys.argv[1]
for path in sys.stdin.buffer.read().split(b"\0"):
    if not path:
        continue
    data = open(path, "rb").read()
    if len(data) < 12 or data[-4:] != b"PAR1":
        continue
    (length,) = struct.unpack("<I", data[-8:-4])
    if length > len(data) - 8:
        continue
    stem = os.path.basename(path).decode(errors="replace")
    footer = data[len(data) - 8 - length:len(data) - 8]
    open(os.path.join(out, stem + ".meta"), "wb").write(b"\0" + footer)
    open(os.path.join(out, stem + ".page"), "wb").write(b"\1" + data[4:4 + 256])
' "$corpus/thrift"

mkdir -p "$corpus/config"
printf '%s\n' '{"system_colors": {"background": "#202020"}, "parameters": {"n": 2048, "pen_width": 1.5,' \
  ' "trace_colors": ["#ff0000"], "freq_axis": "index"}, "session": {"recent_files": ["a.csv"],' \
  ' "last_raw_fs": 44100}, "folders": {"signals_dir": "~/signals"}}' > "$corpus/config/grouped.json"
printf '%s\n' '{"config_version": 1, "grid": false, "marker_size": "7", "n": 1e3, "dft_window": "hann",' \
  ' "plot_width": -5, "system_colors": {"text": "#fff"}}' > "$corpus/config/flat.json"

for dir in "$corpus"/*/; do
  echo "make_corpora: $(basename "$dir"): $(find "$dir" -type f | wc -l) seeds"
done
