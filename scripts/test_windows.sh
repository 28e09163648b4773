#!/usr/bin/env bash
# Builds the 32-bit Windows binaries with mingw-w64 (scripts/build_windows.sh: VemoWrapper.dll,
# the decoding component vemo_component.dll over codecs built from Debian's sources, vemo.exe),
# checks their export and import tables, and in a fresh, headless Wine prefix:
#  - runs the host test against the test component registered with regsvr32 (the exports' and
#    COM wiring's contract);
#  - registers the real component with regsvr32, as a Windows user installs it, and opens real
#    files made here by GDAL (tiled JPEG and deflate pyramids, strips, 16-bit grey, tiled JPEG
#    2000): vemo_real_checks.exe (linked through the import library) checks registration, damaged
#    files, a non-ASCII path; every vemo.exe rendering, at levels 0, -2, -5 and 2 (twice full
#    size), is compared byte for byte with the Linux build's `vemo render` of the same view;
#  - unregisters it with regsvr32 /u.
# Usage: scripts/test_windows.sh [Windows build folder] [Linux build folder]
# The Linux build (default $VEMO_LINUX_BUILD, else build/) gives the reference renderings; its
# `vemo` is built there when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build-win32}
linux=${2:-${VEMO_LINUX_BUILD:-$root/build}}
mkdir -p "$build"
build=$(cd "$build" && pwd)
case $linux in /*) ;; *) linux=$root/$linux ;; esac
toolchain=$root/cmake/toolchain-mingw-i686.cmake
objdump=i686-w64-mingw32-objdump

phase_start=$SECONDS
phase() {
  echo "--- $1 ($((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

# --- Packages: 32-bit Wine, and GDAL's tools for the test files (the cross compiler and the
# codecs' sources come with scripts/build_windows.sh).
packages=(cmake make wine wine32:i386 wine64 gdal-bin python3)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "$installed" -ne ${#packages[@]} ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${packages[@]}"
fi
phase "packages"

# --- Build: the codecs (cached in the build folder by their versions), the library, the
# component and vemo.exe from the top-level project, the tests as their own project.
scripts/build_windows.sh "$build" >/dev/null
phase "build (codecs, library, component, vemo.exe)"
cmake -S "$root/tests/windows" -B "$build/windows-tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVEMO_WERROR=ON -DVEMO_WRAPPER_IMPORT_LIBRARY="$build/lib/libVemoWrapper.dll.a" >/dev/null
cmake --build "$build/windows-tests" -j"$(nproc)" >/dev/null
dll=$build/bin/VemoWrapper.dll
component=$build/bin/vemo_component.dll
vemo_exe=$build/bin/vemo.exe
tests_bin=$build/windows-tests/bin
phase "build (tests)"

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
# Imports: system DLLs only, so the runtime and the codecs really are linked in (vemo.exe also
# needs VemoWrapper.dll).
for module in "$dll" "$component" "$vemo_exe" "$tests_bin/vemo_real_checks.exe"; do
  imports=$("$objdump" -p "$module" | awk '/DLL Name:/ {print $3}')
  unexpected=$(grep -viE '^(kernel32|msvcrt|ole32|oleaut32|gdi32|user32|advapi32|shell32|VemoWrapper)\.dll$' <<<"$imports" || true)
  if [ -n "$unexpected" ]; then
    echo "$(basename "$module") needs non-system DLLs: $unexpected"
    fail=1
  fi
  echo "$(basename "$module") imports:" $imports
done
# The component's exports: the four entry points of an in-process server, by name.
component_exports=$("$objdump" -p "$component" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ {names = 1; next}
  names && /^$/ {names = 0}
  names {gsub(/[\[\]]/, " "); print $2}' | tr '\n' ' ')
if [ "$component_exports" != "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]; then
  echo "vemo_component.dll exports wrong: $component_exports"
  fail=1
fi
echo "exports:" $exports
echo "vemo_component.dll exports: $component_exports"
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
[[ $status -eq 0 && $summary =~ ^windows:\ [0-9]+\ passed,\ 0\ failed$ ]] || exit 1

# --- The real component. The test files, and the Linux build's renderings of every view.
files=$build/real-files
rm -rf "$files"
"$root/tests/windows/real/make_files.sh" "$files"
linux_vemo=$linux/bin/vemo
if [ ! -x "$linux_vemo" ]; then
  echo "building the Linux vemo in $linux for the reference renderings"
  cmake -S "$root" -B "$linux" -DVEMO_WERROR=ON -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$linux" --target vemo -j"$(nproc)" >/dev/null
fi
# file, rectangle (x,y,w,h at full size), level: one view each; level 2 is twice full size.
views=()
for f in jpeg_pyramid.tif deflate_pyramid.tif striped.tif grey16_tiled.tif grey16_striped.tif tiled.jp2; do
  views+=("$f 123,77,300,200 0" "$f 0,0,700,500 -2" "$f 0,0,700,500 -5" "$f 201,133,100,80 2")
done
views+=("café.tif 50,40,600,400 -1")
reference=$build/real-reference
rm -rf "$reference"
mkdir -p "$reference"
for view in "${views[@]}"; do
  read -r f rect level <<<"$view"
  "$linux_vemo" render "$files/$f" --rect "$rect" --level "$level" -o "$reference/${f%.*}_$level.bmp" >/dev/null
done
# One PNG: vemo.exe encodes with the same libpng and zlib as the Linux build.
"$linux_vemo" render "$files/tiled.jp2" --level -1 -o "$reference/tiled.png" >/dev/null
phase "test files and Linux renderings"

cp "$component" "$vemo_exe" "$tests_bin/vemo_real_checks.exe" "$files"/* "$run_dir/"
# A name outside the ANSI code page (1252): LoadFile must give 0 although the file is there.
cp "$files/jpeg_pyramid.tif" "$run_dir/日本.tif"
real_passed=0
real_failed=0
real() {  # real WHAT CONDITION...: one check of the real component
  local what=$1
  shift
  if "$@"; then
    real_passed=$((real_passed + 1))
  else
    real_failed=$((real_failed + 1))
    echo "real component: FAILED: $what"
  fi
}
# The tools' output goes to a log kept in the build folder, for a failure's reason.
log=$build/real-component.log
: >"$log"
quiet() { echo "+ $*" >>"$log"; "$@" >>"$log" 2>&1; }
real "regsvr32 vemo_component.dll" timeout 60 wine regsvr32 /s vemo_component.dll
output=$(timeout 120 wine vemo_real_checks.exe 2>/dev/null | tr -d '\r') || true
echo "$output"
real "vemo_real_checks.exe" grep -qE '^real: [0-9]+ passed, 0 failed$' <<<"$output"
for view in "${views[@]}"; do
  read -r f rect level <<<"$view"
  out=${f%.*}_$level.bmp
  real "vemo.exe render $f --rect $rect --level $level" \
    quiet timeout 60 wine vemo.exe render "$f" --rect "$rect" --level "$level" -o "$out"
  real "$out identical to the Linux build's" cmp "$run_dir/$out" "$reference/$out"
done
real "vemo.exe render tiled.jp2 -o tiled.png" quiet timeout 60 wine vemo.exe render tiled.jp2 --level -1 -o tiled.png
real "tiled.png identical to the Linux build's" cmp "$run_dir/tiled.png" "$reference/tiled.png"
info=$(timeout 60 wine vemo.exe info striped.tif 2>/dev/null | tr -d '\r') || true
real "vemo.exe info: striped TIFF read by the tiff backend" grep -q "component backend: tiff" <<<"$info"
corrupt_status=0
timeout 60 wine vemo.exe info corrupt.tif >/dev/null 2>"$build/corrupt.err" || corrupt_status=$?
real "vemo.exe info corrupt.tif exits 1" test "$corrupt_status" -eq 1
real "vemo.exe info corrupt.tif gives libtiff's reason" grep -q "cannot open corrupt.tif: .*libtiff" "$build/corrupt.err"
# The example of docs/windows.md (the distribution's README), built as printed there against the
# header and the import library, opening C:\scans\sheet.tif: 700 x 500 at level -3.
example=$build/windows-example
mkdir -p "$example" "$WINEPREFIX/drive_c/scans"
python3 -c 'import sys; print(open(sys.argv[1]).read().split("```cpp\n")[1].split("```")[0], end="")' \
  "$root/docs/windows.md" >"$example/host.cpp"
real "docs/windows.md's example builds" quiet i686-w64-mingw32-g++-posix "$example/host.cpp" -I"$root/VemoWrapper/include" \
  -L"$build/lib" -lVemoWrapper -lole32 -lgdi32 -static-libgcc -static-libstdc++ -o "$run_dir/example.exe"
cp "$files/striped.tif" "$WINEPREFIX/drive_c/scans/sheet.tif"
example_output=$(timeout 60 wine example.exe 2>/dev/null | tr -d '\r') || true
real "docs/windows.md's example prints 88 x 62 (got '$example_output')" test "$example_output" = "88 x 62"
real "regsvr32 /u vemo_component.dll" timeout 60 wine regsvr32 /u /s vemo_component.dll
real "the class is unregistered" bash -c '! wine reg query "HKCR\CLSID\{C08EC2C9-2633-4B5D-9B24-60157F275832}" >/dev/null 2>&1'
phase "real component"
[ "$real_failed" -eq 0 ] || echo "the tools' output: $log"
echo "windows real files: $real_passed passed, $real_failed failed"
[ "$real_failed" -eq 0 ]
