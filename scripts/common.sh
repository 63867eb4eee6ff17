# Shared by ./run and ./test: installs what the build needs and builds with Ninja.
# Sourced, not run.

KESTRION_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages of the build, the tests and the application's run time.
KESTRION_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-svg-dev qt6-declarative-dev libqcustomplot-dev
  libhdf5-dev libmatio-dev libdeflate-dev libisal-dev libfftw3-dev libeigen3-dev
  libsnappy-dev libzstd-dev liblz4-dev libbrotli-dev zlib1g-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-workerscript
  librsvg2-bin imagemagick
  python3-numpy python3-scipy
  xvfb xauth
  python3-h5py python3-pandas python3-distributed
  python3-dev pybind11-dev python3-pytest dpkg-dev desktop-file-utils
  clang llvm
)

# Installs the missing packages in one apt-get call; does nothing when all are there.
kestrion_install_packages() {
  local missing=() pkg status
  for pkg in "${KESTRION_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$pkg")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kestrion_build <build dir> [cmake options...] -- [ninja targets...]
kestrion_build() {
  local dir="$1"; shift
  local cmake_args=() targets=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do cmake_args+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  targets=("$@")
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$KESTRION_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${cmake_args[@]}"
  fi
  cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}
}
