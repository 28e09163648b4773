#!/usr/bin/env bash
# Builds VemoWrapper.dll for 32-bit Windows with mingw-w64, checks its export and import tables,
# and runs the host test under Wine against the test component registered with regsvr32, in a
# fresh, headless Wine prefix. Usage: scripts/test_windows.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build-win32}
toolchain=$root/cmake/toolchain-mingw-i686.cmake
objdump=i686-w64-mingw32-objdump

phase_start=$SECONDS
phase() {
  echo "--- $1 ($((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

# --- Packages: the cross compiler (win32 thread model: no winpthread DLL) and 32-bit Wine.
packages=(cmake make g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 wine wine32:i386 wine64)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "$installed" -ne ${#packages[@]} ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${packages[@]}"
fi
phase "packages"

# --- Build: the library from the top-level project, the tests as their own project.
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVEMO_WERROR=ON -DVEMO_BUILD_COMPONENT=OFF -DVEMO_BUILD_TOOLS=OFF -DVEMO_BUILD_BENCH=OFF \
  -DVEMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target VemoWrapper -j"$(nproc)"
cmake -S "$root/tests/windows" -B "$build/windows-tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVEMO_WERROR=ON >/dev/null
cmake --build "$build/windows-tests" -j"$(nproc)"
dll=$build/bin/VemoWrapper.dll
tests_bin=$build/windows-tests/bin
phase "build"

# --- Export table: exactly the eight names, ordinals 1 to 8 in alphabetical order. objdump
# prints each name's index as its ordinal minus the Ordinal Base.
table=$("$objdump" -p "$dll")
expected_exports="1 DeleteBitmapObject
2 GetBitmap
3 GetHeight
4 GetWidth
5 IsFileLoaded
6 LoadFile
7 VemoReaderCreate
8 VemoReaderDestroy"
base=$(awk '/^Ordinal Base/ {print $3}' <<<"$table")
exports=$(awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ {names = 1; next}
  names && /^$/ {names = 0}
  names {gsub(/[\[\]]/, " "); print $1 + base, $2}' <<<"$table")
addresses=$(awk '/^Export Address Table --/ {a = 1; next} a && /^$/ {a = 0} a' <<<"$table" | wc -l)
module_name=$(awk '/^Name[ \t]/ {print $3}' <<<"$table")
fail=0
if [ "$exports" != "$expected_exports" ] || [ "$addresses" -ne 8 ] || [ "$module_name" != "VemoWrapper.dll" ]; then
  echo "export table wrong (base $base, $addresses addresses, module $module_name):"
  echo "$exports"
  fail=1
fi
# Imports: system DLLs only, so the runtime really is linked in.
imports=$(awk '/DLL Name:/ {print $3}' <<<"$table")
unexpected=$(grep -viE '^(kernel32|msvcrt|ole32|oleaut32|gdi32|user32|advapi32)\.dll$' <<<"$imports" || true)
if [ -n "$unexpected" ]; then
  echo "VemoWrapper.dll needs non-system DLLs: $unexpected"
  fail=1
fi
echo "exports:" $exports
echo "imports:" $imports
[ "$fail" -eq 0 ] || exit 1
phase "export table"

# --- Wine: a fresh 32-bit prefix in a temporary folder, no display, no dialogs. Code page 1252
# follows from the locale, which the host test's non-ASCII paths need.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vemo-wine.XXXXXX")
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
timeout 180 wineboot -u 2>/dev/null
wineserver -w
phase "wine prefix"

run_dir=$WINEPREFIX/drive_c/vemo
mkdir -p "$run_dir"
cp "$dll" "$tests_bin/test_component.dll" "$tests_bin/vemo_host_test.exe" "$run_dir/"
cd "$run_dir"
if ! timeout 60 wine regsvr32 /s test_component.dll; then
  echo "regsvr32 test_component.dll failed"
  exit 1
fi
status=0
output=$(timeout 120 wine vemo_host_test.exe) || status=$?
echo "$output"
phase "host test"
summary=$(tail -n 1 <<<"$output" | tr -d '\r')
[[ $status -eq 0 && $summary =~ ^windows:\ [0-9]+\ passed,\ 0\ failed$ ]]
