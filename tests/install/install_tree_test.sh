#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs what was installed: the travine tool on a
# real file, the Python module under the given interpreter, and the application offscreen.
#   install_tree_test.sh <build dir> <python> <python package dir below the prefix>
set -euo pipefail
build="$1" python="$2" python_dir="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"

for file in bin/kestrion bin/kestrion-reader bin/travine \
    share/kestrion/resources/icons/open.svg share/kestrion/resources/help \
    share/applications/kestrion.desktop share/icons/hicolor/256x256/apps/kestrion.png \
    "$python_dir/travine/__init__.py" "$python_dir/travine/__init__.pyi"; do
  [[ -e "$prefix/$file" ]] || fail "not installed: $file"
done
ls "$prefix/$python_dir"/travine/_travine*.so > /dev/null || fail "the extension module is not installed"
grep -qx "Icon=kestrion" "$prefix/share/applications/kestrion.desktop" || fail "desktop entry names no icon"
grep -qx "Exec=kestrion" "$prefix/share/applications/kestrion.desktop" || fail "desktop entry runs no kestrion"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/kestrion.desktop" || fail "desktop entry is not valid"
fi

# The tool reads a real file.
printf 'time,volts\n0.0,1.5\n0.5,-2.0\n' > "$scratch/run.csv"
"$prefix/bin/travine" --help > "$scratch/help.txt" || fail "travine --help failed"
grep -q "summary" "$scratch/help.txt" || fail "travine --help lists no summary command"
"$prefix/bin/travine" summary "$scratch/run.csv" > "$scratch/summary.txt" || fail "travine summary failed"
grep -q "volts" "$scratch/summary.txt" || fail "travine summary does not name the column"

# The folder is one Debian's python3 searches when the prefix is /usr.
"$python" -c "import sys; sys.exit(0 if '/usr/$python_dir' in sys.path else 1)" ||
  fail "$python does not search /usr/$python_dir"
# The installed module, not the build tree's.
PYTHONPATH="$prefix/$python_dir" "$python" - "$prefix" "$scratch/run.csv" <<'PY' || fail "the installed Python module failed"
import sys
import travine
prefix, csv = sys.argv[1], sys.argv[2]
assert travine.__file__.startswith(prefix), travine.__file__
f = travine.read_csv_file(csv)
assert f.get("volts").tolist() == [1.5, -2.0]
assert f.summary_text().startswith("File: ")
PY

# The application starts offscreen and is still running after 3 s.
mkdir -p "$scratch/home"
status=0
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" QT_QPA_PLATFORM=offscreen \
  timeout -s TERM 3 "$prefix/bin/kestrion" > "$scratch/kestrion.log" 2>&1 || status=$?
[[ $status -eq 124 ]] || { cat "$scratch/kestrion.log" >&2; fail "kestrion ended with status $status within 3 s"; }
echo "install tree: tool, Python module and application ran from $prefix"
