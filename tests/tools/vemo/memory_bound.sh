#!/usr/bin/env bash
# Zoomed-out views of striped files without overviews, rendered under an address-space limit:
# what a tiny render of the same kind needs, plus the component's memory bound (the tile cache,
# GDAL's block cache and 64 MiB). The files hold 768 MB and 4.3 GB of decoded pixels, so a render
# that read a full-resolution level whole could not pass.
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
# Very wide JPEG strips whose blocks are absent (sparse: read as zeros), written in no time.
gdal_create -q -of GTiff -outsize 65429 22017 -bands 3 -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co BLOCKYSIZE=48 \
  -co SPARSE_OK=TRUE "$dir/wide.tif"
export VEMO_THREADS=2 MALLOC_ARENA_MAX=2 VEMO_CACHE_MB=32 GDAL_CACHEMAX=16
renders() { prlimit --as=$(($2 << 20)) "$vemo" render "$1" -o "$dir/out.png" >"$dir/said" 2>&1; }
# The smallest limit (to 4 MiB) under which the tiny file renders: libraries, stacks, heap arenas.
lo=16 hi=4096
renders "$dir/tiny.tif" $hi || { echo "a 256-pixel render fails even under $hi MiB"; exit 1; }
while ((hi - lo > 4)); do
  mid=$(((lo + hi) / 2))
  if renders "$dir/tiny.tif" $mid; then hi=$mid; else lo=$mid; fi
done
limit=$((hi + VEMO_CACHE_MB + GDAL_CACHEMAX + 64))
for case in "big.tif 1000 x 1000" "wide.tif 1022 x 344"; do
  read -r file size <<<"$case"
  if ! renders "$dir/$file" $limit; then
    echo "the fitted view of $file (no overviews) does not render within $limit MiB" \
         "($hi MiB for a tiny render, plus the bound)"
    exit 1
  fi
  grep -q "$size pixels" "$dir/said" || { echo "$file: not $size pixels: $(cat "$dir/said")"; exit 1; }
done
echo "rendered within $limit MiB of address space ($hi MiB for a tiny render, plus the bound)"
