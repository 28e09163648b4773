#!/usr/bin/env bash
# Cross-builds the Windows (32-bit, i686) binaries with mingw-w64 into one build folder:
# VemoWrapper.dll with its import library, vemo_component.dll (the decoding component, TIFF and
# JPEG 2000 through the direct backends, registered by regsvr32) and vemo.exe (info and render).
# The codecs come from scripts/build_windows_codecs.sh, cached in the build folder.
# Usage: scripts/build_windows.sh [build folder]        (default build-win32)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build-win32}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The cross compiler (posix thread model, for the component's C++ threads; every module is linked
# -static, so no runtime DLL ships) and the binutils.
packages=(cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "$installed" -ne ${#packages[@]} ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

codecs=$(scripts/build_windows_codecs.sh "$build/codecs" i686 | tail -n 1)
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEMO_WERROR=ON -DVEMO_BUILD_COMPONENT=ON -DVEMO_BUILD_TOOLS=ON \
  -DVEMO_BUILD_BENCH=OFF -DVEMO_BUILD_TESTS=OFF -DVEMO_WINDOWS_CODECS="$codecs" >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" --target VemoWrapper vemo_component vemo -j"$(nproc)"
