#!/usr/bin/env bash
# Builds the README's host example exactly as printed there, against the build tree and against
# an install prefix (with the README's CMake project and with pkg-config), and runs each build
# with no environment at all: no LD_LIBRARY_PATH, no component set-up.
# test_readme_host.sh [BUILD_DIR] (default: the release build of scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-${VEMO_TEST_OUT:-$root/build-test}/release}
[ -x "$build/bin/vemo" ] || { echo "$build/bin/vemo is missing: build the tree first"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# The body of the first fenced block of language $1 in the README's host section.
readme_block() {
  awk -v lang="$1" '
    /^## / { inside = ($0 == "## Using the library from a host") }
    inside && !found && $0 == "```" lang { copying = 1; next }
    copying && /^```/ { copying = 0; found = 1 }
    copying { print }' README.md
}
readme_block cpp >"$tmp/host.cpp"
readme_block cmake >"$tmp/CMakeLists.txt"
[ -s "$tmp/host.cpp" ] || fail "README.md has no cpp block under 'Using the library from a host'"
[ -s "$tmp/CMakeLists.txt" ] || fail "README.md has no cmake block under 'Using the library from a host'"

# The example opens out/sample.tif from the folder it runs in.
mkdir -p "$tmp/run/out"
"$build/bin/vemo" sample --size 4096 -o "$tmp/run/out/sample.tif" >/dev/null

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

expected=""
run_host() {
  local name=$1 program=$2 output
  output=$(cd "$tmp/run" && env -i "$program" 2>&1) || fail "$name: the host failed: $output"
  [[ $output =~ ^1028\ x\ 768,\ top-left\ pixel\ [0-9]+\ [0-9]+\ [0-9]+$ ]] || fail "$name: unexpected output '$output'"
  [ -z "$expected" ] || [ "$output" = "$expected" ] || fail "$name: '$output', the first build gave '$expected'"
  expected=$output
  echo "$name: $output"
}

# Against the build tree, with the platform layer's and the library's headers from the sources.
g++ "$tmp/host.cpp" -I"$root/platform/include" -I"$root/VemoWrapper/include" -L"$build/lib" \
  -Wl,-rpath,"$build/lib" -lVemoWrapper -lposixwin -o "$tmp/host-build-tree"
run_host "build tree, g++" "$tmp/host-build-tree"

# The README's CMake project, finding the package in the build tree and in the prefix.
for where in build:"$build" install:"$prefix"; do
  dir=$tmp/cmake-${where%%:*}
  mkdir -p "$dir/src"
  cp "$tmp/host.cpp" "$tmp/CMakeLists.txt" "$dir/src/"
  cmake -S "$dir/src" -B "$dir/out" -DCMAKE_PREFIX_PATH="${where#*:}" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configuring the README's CMake project against ${where%%:*}"; }
  cmake --build "$dir/out" >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "building the README's CMake project against ${where%%:*}"; }
  program=$(find "$dir/out" -maxdepth 1 -type f -executable | head -1)
  [ -n "$program" ] || fail "the README's CMake project built no program"
  run_host "${where%%:*}, CMake find_package" "$program"
done

# The installed pkg-config file.
g++ "$tmp/host.cpp" $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vemowrapper) -o "$tmp/host-pkg-config"
run_host "install, pkg-config" "$tmp/host-pkg-config"
echo "README host example: ok"
