#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its control data and contents.
#   deb_package_test.sh <build dir> <python package dir below the prefix>
set -euo pipefail
build="$1" python_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$scratch"/kestrion_*.deb)"
dpkg-deb -I "$deb" > "$scratch/info.txt"
dpkg-deb -c "$deb" > "$scratch/contents.txt"

grep -q "^ Package: kestrion$" "$scratch/info.txt" || fail "no package name"
depends="$(grep "^ Depends:" "$scratch/info.txt")" || fail "no Depends line"
# Found by dpkg-shlibdeps from the linked libraries, and named for what is loaded at run time.
for package in libqt6widgets6 libhdf5 libmatio python3-numpy qml6-module-qtquick; do
  grep -q "$package" <<< "$depends" || fail "Depends lacks $package: $depends"
done
for file in ./usr/bin/kestrion ./usr/bin/kestrion-reader ./usr/bin/travine \
    ./usr/share/applications/kestrion.desktop ./usr/share/icons/hicolor/256x256/apps/kestrion.png \
    ./usr/share/kestrion/resources/icons/open.svg "./usr/$python_dir/travine/__init__.py"; do
  grep -q " $file\$" "$scratch/contents.txt" || fail "the package lacks $file"
done
grep -q " ./usr/$python_dir/travine/_travine.*\.so$" "$scratch/contents.txt" || fail "the package lacks the extension module"
echo "package: $(basename "$deb"), $depends"
