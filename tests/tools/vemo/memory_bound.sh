#!/usr/bin/env bash
# Zoomed-out views of striped files without overviews, rendered under an address-space limit:
# what a tiny render of the same kind needs, plus the component's memory bound (the tile cache,
# GDAL's block cache and 64 MiB). The files hold 768 MB and 4.3 GB of decoded pixels, so a render
# that read a full-resolution level whole could not pass. Then views at three zooms of a JPEG 2000
# image in one 4096 x 4096 tile (29 MB of codestream, which OpenJPEG takes in whole with a record
# of each of its 12288 code-blocks for every decode of any part of it), on 8 threads: a render
# that decoded its parts of the tile side by side could not pass.
# usage: memory_bound.sh VEMO SANITIZERS
set -euo pipefail
vemo=$1
sanitizers=${2:-}
if [[ -n $sanitizers ]]; then
  echo "skipped: a build with sanitizers ($sanitizers) reserves shadow memory that no address-space limit admits"
  exit 77
fi
for tool in prlimit gdal_create gdal_translate; do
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
renders() { prlimit --as=$(($2 << 20)) --stack=$((1 << 20)) "$vemo" render "$1" -o "$dir/out.png" "${@:3}" >"$dir/said" 2>&1; }
# The smallest limit (to 4 MiB) under which the tiny file renders: libraries, stacks, heap arenas;
# then that plus the bound.
bound() {
  local lo=16 hi=4096 mid
  renders "$1" $hi || { echo "a 256-pixel render fails even under $hi MiB" >&2; exit 1; }
  while ((hi - lo > 4)); do
    mid=$(((lo + hi) / 2))
    if renders "$1" $mid; then hi=$mid; else lo=$mid; fi
  done
  echo "$((hi + VEMO_CACHE_MB + GDAL_CACHEMAX + 64)) $hi"
}
# FILE LIMIT SIZE [render options]: the render passes within LIMIT MiB and gives SIZE pixels.
within() {
  if ! renders "$dir/$1" "$2" "${@:5}"; then
    echo "the view of $1 (${*:5}) does not render within $2 MiB ($limits)"
    exit 1
  fi
  grep -q "$3 x $4 pixels" "$dir/said" || { echo "$1: not $3 x $4 pixels: $(cat "$dir/said")"; exit 1; }
  # A part that ran out of memory would be drawn as background, with a warning.
  if grep -q "warning" "$dir/said"; then echo "$1: parts not drawn within $2 MiB: $(cat "$dir/said")"; exit 1; fi
}
read -r limit hi < <(bound "$dir/tiny.tif")
limits="$hi MiB for a tiny render, plus the bound"
within big.tif "$limit" 1000 1000
within wide.tif "$limit" 1022 344
echo "rendered within $limit MiB of address space ($limits)"

# One heap arena: an arena of its own reserves address space 64 MiB at a time, which of the codec's
# threads takes one varies from run to run, and the limit is to measure memory, not reservations.
export VEMO_THREADS=8 MALLOC_ARENA_MAX=1
# 4-bit noise in three bands, made in no time: every byte of /dev/urandom folded into 0..15.
fold=$(printf '\\000-\\017%.0s' {1..15})
head -c $((4096 * 4096 * 3)) /dev/urandom | tr '\020-\377' "$fold" >"$dir/noise.raw"
printf '%s\n' ENVI 'samples = 4096' 'lines = 4096' 'bands = 3' 'header offset = 0' 'data type = 1' \
  'interleave = bip' 'byte order = 0' >"$dir/noise.hdr"
for size in 4096 256; do
  gdal_translate -q -of JP2OpenJPEG -outsize "$size" "$size" -co BLOCKXSIZE=$size -co BLOCKYSIZE=$size \
    -co QUALITY=100 -co REVERSIBLE=YES -co GMLJP2=NO -co GeoJP2=NO "$dir/noise.raw" "$dir/tile-$size.jp2"
done
read -r limit hi < <(bound "$dir/tile-256.jp2")
limits="$hi MiB for a tiny render, plus the bound"
within tile-4096.jp2 "$limit" 1024 768 --rect 1000,1000,1024,768 --level 0
within tile-4096.jp2 "$limit" 1024 768 --rect 1000,1000,2048,1536 --level -1
within tile-4096.jp2 "$limit" 1024 1024
echo "the single-tile JPEG 2000 rendered within $limit MiB of address space ($limits)"
