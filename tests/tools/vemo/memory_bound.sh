#!/usr/bin/env bash
# A zoomed-out view of a striped file without overviews, rendered under an address-space limit:
# what a tiny render of the same kind needs, plus the component's memory bound (the tile cache,
# GDAL's block cache and 64 MiB). The file holds 768 MB of decoded pixels, so a render that read
# its full-resolution level whole could not pass.
# usage: memory_bound.sh VEMO SANITIZERS
set -euo pipefail
vemo=$1
sanitizers=${2:-}
if [[ -n $sanitizers ]]; then
  echo "skipped: a build with sanitizers ($sanitizers) reserves shadow memory that no address-space limit admits"
  exit 77
fi
for tool in prlimit gdal_create; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Constant bands deflate to almost nothing, so making and decoding the file takes a second.
make() { gdal_create -q -of GTiff -outsize "$2" "$2" -bands 3 -burn 90 -burn 150 -burn 200 -co COMPRESS=DEFLATE "$1"; }
make "$dir/big.tif" 16000
make "$dir/tiny.tif" 256
export VEMO_THREADS=2 MALLOC_ARENA_MAX=2 VEMO_CACHE_MB=32 GDAL_CACHEMAX=16
renders() { prlimit --as=$(($2 << 20)) "$vemo" render "$1" -o "$dir/out.png" >/dev/null 2>&1; }
# The smallest limit (to 4 MiB) under which the tiny file renders: libraries, stacks, heap arenas.
lo=16 hi=4096
renders "$dir/tiny.tif" $hi || { echo "a 256-pixel render fails even under $hi MiB"; exit 1; }
while ((hi - lo > 4)); do
  mid=$(((lo + hi) / 2))
  if renders "$dir/tiny.tif" $mid; then hi=$mid; else lo=$mid; fi
done
limit=$((hi + VEMO_CACHE_MB + GDAL_CACHEMAX + 64))
if ! renders "$dir/big.tif" $limit; then
  echo "the fitted view of a 16000 x 16000 file without overviews does not render within $limit MiB" \
       "($hi MiB for a tiny render, plus the bound)"
  exit 1
fi
"$vemo" render "$dir/big.tif" -o "$dir/out.png" | grep -q "1000 x 1000 pixels" || { echo "wrong output size"; exit 1; }
echo "rendered within $limit MiB of address space ($hi MiB for a tiny render, plus the bound)"
