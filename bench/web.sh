#!/usr/bin/env bash
# Tiles per second of `vemo tiles` beside libvips dzsave and gdal2tiles.py, and `vemo serve`'s
# throughput and 95th-percentile latency at 1, 8 and 64 keep-alive clients (wrk), cold and warm,
# all in one run, printed as Markdown tables with ratios.
#   bench/web.sh BUILD_DIR [DATA_DIR] [SIZE]    (default: BUILD_DIR/bench-web, 20000)
set -euo pipefail
build=$(cd "$1" && pwd)
data=${2:-$build/bench-web}
size=${3:-20000}
vemo=$build/bin/vemo
here=$(cd "$(dirname "$0")" && pwd)
cores=$(nproc)
mkdir -p "$data"
rm -f "$data"/*.row
image=$data/sample-$size.tif
[ -f "$image" ] || "$vemo" sample -o "$image" --size "$size" >/dev/null
cat "$image" >/dev/null  # into the page cache for every peer alike

seconds() { date +%s.%N; }
count_tiles() { find "$1" -type f \( -name '*.jpg' -o -name '*.png' \) | wc -l; }
rate() { python3 -c "print(f'{$1 / $2:.0f}')"; }

echo "## Static tiles: $size x $size JPEG-tiled TIFF, $cores cores"
echo
echo "| tool | tiles | seconds | tiles/s | vemo tiles is |"
echo "|---|---|---|---|---|"
declare -A tiles_rate
run_tiles() {
  local name=$1 out=$2
  shift 2
  rm -rf "$out"
  local start end
  start=$(seconds)
  if ! "$@" >"$data/$name.log" 2>&1; then
    echo "$name failed: $(tail -n 3 "$data/$name.log")" >&2
    return
  fi
  end=$(seconds)
  local n elapsed
  n=$(count_tiles "$out")
  elapsed=$(python3 -c "print(f'{$end - $start:.2f}')")
  tiles_rate[$name]=$(rate "$n" "$elapsed")
  echo "$name $n $elapsed" >&2
  printf '%s|%s|%s\n' "$n" "$elapsed" "${tiles_rate[$name]}" >"$data/$name.row"
}
run_tiles vemo "$data/vemo-dzi" "$vemo" tiles "$image" "$data/vemo-dzi" --tile 254 --quality 85
run_tiles dzsave "$data/vips-dzi" vips dzsave "$image" "$data/vips-dzi/out" --tile-size 254 --overlap 1 --suffix '.jpg[Q=85]'
if command -v gdal2tiles.py >/dev/null; then
  run_tiles gdal2tiles "$data/gdal-tiles" gdal2tiles.py -p raster --xyz --processes="$cores" -w none -r average "$image" "$data/gdal-tiles"
fi
for name in vemo dzsave gdal2tiles; do
  [ -f "$data/$name.row" ] || continue
  ratio=$(python3 -c "print(f'{${tiles_rate[vemo]} / ${tiles_rate[$name]}:.2f}x')")
  echo "| $name | $(cut -d'|' -f1 "$data/$name.row") | $(cut -d'|' -f2 "$data/$name.row") | $(cut -d'|' -f3 "$data/$name.row") | $ratio |"
done
echo
rm -rf "$data/vips-dzi" "$data/gdal-tiles"

# The server: the paths of every Deep Zoom tile of the top three levels, shuffled once (fixed seed).
stem=$(basename "$image" .tif)
paths=$data/paths.txt
python3 - "$data/vemo-dzi/${stem}_files" "$stem" >"$paths" <<'PY'
import os, random, sys
root, stem = sys.argv[1], sys.argv[2]
levels = sorted(int(d) for d in os.listdir(root))
out = []
for level in levels[-3:]:
    for f in os.listdir(os.path.join(root, str(level))):
        out.append(f"/images/{stem}_files/{level}/{f}")
random.Random(1).shuffle(out)
print("\n".join(out))
PY
warm_paths=$data/warm-paths.txt
head -n 256 "$paths" >"$warm_paths"

port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
server_pid=
start_server() {
  "$vemo" serve "$image" --port "$port" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/" >/dev/null && return; sleep 0.1; done
  echo "vemo serve did not start" >&2
  exit 1
}
stop_server() { kill -INT "$server_pid"; wait "$server_pid" || true; }
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT

load() {  # clients, paths file, once, seconds
  local clients=$1 file=$2 once=$3 duration=$4
  local threads=$((clients < 8 ? clients : 8))
  PATHS_FILE=$file ONCE=$once THREADS=$threads wrk -t"$threads" -c"$clients" -d"${duration}s" \
    -s "$here/serve_load.lua" "http://127.0.0.1:$port" | awk '/^(p95_ms|requests|seconds|errors) /{print $1"="$2}'
}

echo "## vemo serve: Deep Zoom tiles of the $size x $size TIFF, wrk on loopback, $cores cores"
echo
echo "Cold: a fresh server, each tile of the top three levels requested once. Warm: 256 tiles over and over"
echo "(each request still one GetBitmap and one JPEG encoding; the component's tile cache holds the decoded tiles)."
echo
echo "| clients | cold tiles/s | cold p95 ms | warm tiles/s | warm p95 ms | errors |"
echo "|---|---|---|---|---|---|"
for clients in 1 8 64; do
  start_server
  eval "$(load "$clients" "$paths" 1 30 | sed 's/^/cold_/')"
  eval "$(load "$clients" "$warm_paths" 0 8 | sed 's/^/warm_/')"
  stop_server
  echo "| $clients | $(rate "$cold_requests" "$cold_seconds") | $cold_p95_ms | $(rate "$warm_requests" "$warm_seconds") | $warm_p95_ms | $((cold_errors + warm_errors)) |"
done
