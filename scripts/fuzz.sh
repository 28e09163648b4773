#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, everything under ASan+UBSan with fuzzer coverage) and runs
# each from its committed corpus in tests/fuzz/corpus for a number of seconds:
#   scripts/fuzz.sh [seconds-per-target] [target...]      (default 60 seconds, every target)
# FUZZ_JOBS=N runs N processes per target. New inputs go to BUILD/corpus/TARGET, crashes,
# leaks, hangs (> 10 s) and out-of-memory inputs (> 2 GB) to BUILD/findings/TARGET/; any of
# those fails the run. BUILD is build-fuzz, or VEMO_FUZZ_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_tiff fuzz_jp2 fuzz_gdal fuzz_get_bitmap fuzz_load_path)
jobs=${FUZZ_JOBS:-1}
build=${VEMO_FUZZ_BUILD:-$root/build-fuzz}

scripts/install_deps.sh
{
  CC=clang CXX=clang++ cmake -S . -B "$build" -DVEMO_FUZZ=ON -DVEMO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEMO_BUILD_TOOLS=OFF -DVEMO_BUILD_BENCH=OFF &&
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
} >"$build.build.log" 2>&1 || {
  tail -n 50 "$build.build.log"
  exit 1
}

# Inputs longer than these add nothing their prefixes do not: images of a few tens of KiB,
# GetBitmap's five integers, paths of a few thousand units.
max_len() {
  case $1 in
    fuzz_get_bitmap) echo 20 ;;
    fuzz_load_path) echo 4096 ;;
    *) echo 65536 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "=== $target: $seconds s, $jobs process(es)"
  parallel=()
  [ "$jobs" -le 1 ] || parallel=(-fork="$jobs")
  status=0
  (cd "$findings" && "$build/bin/$target" "$corpus" "$root/tests/fuzz/corpus/$target" \
    -dict="$root/tests/fuzz/dict/$target.dict" -max_len="$(max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1 \
    "${parallel[@]}") >"$findings.log" 2>&1 || status=$?
  # The start and end of the run, and what went wrong if anything did.
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^#[0-9]+: cov|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written' \
    "$findings.log" | tail -n 8 || true
  if [ "$status" -ne 0 ] || compgen -G "$findings/*-*" >/dev/null; then failed+=("$target"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets clean"
