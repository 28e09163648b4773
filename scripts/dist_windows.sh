#!/usr/bin/env bash
# Makes dist/windows-i686/: what a Windows user installs and what a Windows program builds
# against. bin/: VemoWrapper.dll, vemo_component.dll (registered with regsvr32) and vemo.exe;
# include/: VemoWrapper.h; lib/: the import library and the module definition; README.txt
# (docs/windows.md, with the codecs' versions).
# Builds first (scripts/build_windows.sh) into the build folder given, build-win32 by default.
# Usage: scripts/dist_windows.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build-win32}
scripts/build_windows.sh "$build"
dist=$root/dist/windows-i686
rm -rf "$dist"
mkdir -p "$dist/bin" "$dist/include" "$dist/lib"
cp "$build/bin/VemoWrapper.dll" "$build/bin/vemo_component.dll" "$build/bin/vemo.exe" "$dist/bin/"
cp VemoWrapper/include/VemoWrapper.h "$dist/include/"
cp "$build/lib/libVemoWrapper.dll.a" "$dist/lib/"
cp VemoWrapper/VemoWrapper.def "$dist/lib/"
versions=$(ls -d "$build"/codecs/i686-*/versions.txt | head -n 1)
{
  echo "Version $(sed -n 's/^project(VemoWrapper VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)," \
    "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo
  cat docs/windows.md
  echo
  echo "Built from Debian's source packages:"
  sed 's/^/  /' "$versions"
} | sed 's/$/\r/' >"$dist/README.txt"
echo "dist/windows-i686:"
(cd "$dist" && find . -type f | sort | sed 's/^\.\//  /')
