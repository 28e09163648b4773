#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# the 32-bit record layout, the fuzz targets for a short while, and the Windows DLL under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${VEMO_TEST_OUT:-$root/build-test}
mkdir -p "$out"
scripts/install_deps.sh || exit 1

passed=0
failed=0
step() {
  local name=$1
  shift
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp

step "build" scripts/build.sh "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "tests" run_ctest "$out/release"
step "viewer page in headless chromium" scripts/test_browser.sh "$out/release"
step "benchmark smoke run" "$out/release/bin/vemo_bench" --quick --peers none --data "$out/bench-data"
step "build (ASan+UBSan)" scripts/build.sh "$out/asan" -DCMAKE_BUILD_TYPE=Debug \
  -DVEMO_SANITIZE=address,undefined -DVEMO_BUILD_BENCH=OFF
step "tests (ASan+UBSan)" run_ctest "$out/asan"
step "build (TSan)" scripts/build.sh "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEMO_SANITIZE=thread -DVEMO_BUILD_BENCH=OFF -DVEMO_BUILD_TOOLS=OFF
step "concurrency tests (TSan)" run_ctest "$out/tsan" -R "Thread|Concurren|Parallel"
# Each fuzz target for a bounded time from its committed corpus (under 3 minutes on 2 cores).
step "fuzzing (libFuzzer, 25 s per target)" env VEMO_FUZZ_BUILD="$out/fuzz" scripts/fuzz.sh 25
if [ -x scripts/check_layout32.sh ]; then step "32-bit record layout" scripts/check_layout32.sh; fi
step "viewer under Xvfb" scripts/test_viewer_x11.sh
step "README host example (build tree and install prefix)" scripts/test_readme_host.sh
step "Python package (pytest)" scripts/test_python.sh
# The Linux build's vemo renders the references that the Windows build's renderings must equal.
if [ -x scripts/test_windows.sh ]; then
  step "Windows DLL and component under Wine" scripts/test_windows.sh "$root/build-win32" "$out/release"
fi

echo
echo "steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
