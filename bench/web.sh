#!/usr/bin/env bash
# Tiles per second of `vemo tiles` beside libvips dzsave and gdal2tiles.py, on the JPEG-tiled
# TIFF and its JPEG 2000 copy; then `vemo serve` beside IIPImage (iipsrv behind lighttpd's
# FastCGI, one process per server core) serving the same Deep Zoom tile URLs of the same TIFF:
# tiles per second, 95th-percentile latency and CPU time per tile at 1, 8 and 64 keep-alive
# clients (wrk), cold and warm, the servers taking turns, ROUNDS rounds, medians. Printed as
# Markdown tables.
#   bench/web.sh BUILD_DIR [DATA_DIR] [SIZE]    (default: BUILD_DIR/bench-data, 20000)
# Environment: CPUS (the tile makers' cores, default all), SERVER_CPUS (the servers', default
# CPUS), CLIENT_CPUS (wrk's, default SERVER_CPUS), ROUNDS (default 3), PARTS (default
# "tiles serve"), BASELINE (another build folder: its vemo serve takes its turns too, both grids,
# for a before-and-after in one run). Installs iipimage-server and lighttpd when they are missing (as root, or
# through sudo).
set -euo pipefail
build=$(cd "$1" && pwd)
data=$(cd "${2:-$build/bench-data}" && pwd)   # absolute: iipsrv resolves image paths from its own folder
size=${3:-20000}
vemo=$build/bin/vemo
here=$(cd "$(dirname "$0")" && pwd)
cpus=${CPUS:-0-$(($(nproc --all) - 1))}
server_cpus=${SERVER_CPUS:-$cpus}
client_cpus=${CLIENT_CPUS:-$server_cpus}
rounds=${ROUNDS:-3}
parts=${PARTS:-tiles serve}
cores=$(taskset -c "$cpus" nproc)
server_cores=$(taskset -c "$server_cpus" nproc)

missing=()
for p in iipimage-server lighttpd; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends \
    "${missing[@]}" >&2
  # Where systemd runs, the packages start system-wide services (iipsrv on 0.0.0.0:9000,
  # lighttpd on port 80); the benchmark starts its own on loopback, so those just installed stop.
  if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now iipsrv lighttpd >&2 || true
  fi
fi
iipsrv=/usr/lib/iipimage-server/iipsrv.fcgi

mkdir -p "$data"
rm -f "$data"/*.row "$data"/serve-*.txt
image=$data/sample-$size.tif
[ -f "$image" ] || "$vemo" sample -o "$image" --size "$size" >/dev/null
# The JPEG 2000 copy vemo_bench reads: 1024-pixel tiles, resolutions down to about 128 pixels.
jp2=$data/sample-$size.jp2
if [ ! -f "$jp2" ]; then
  resolutions=1
  while [ $((size >> resolutions)) -ge 128 ] && [ $resolutions -lt 10 ]; do resolutions=$((resolutions + 1)); done
  gdal_translate -q -of JP2OpenJPEG -co BLOCKXSIZE=1024 -co BLOCKYSIZE=1024 -co GMLJP2=NO -co GeoJP2=NO \
    -co RESOLUTIONS=$resolutions "$image" "$jp2.partial.jp2"
  mv "$jp2.partial.jp2" "$jp2"
fi
cat "$image" "$jp2" >/dev/null  # into the page cache for every peer alike

seconds() { date +%s.%N; }
count_tiles() { find "$1" -type f \( -name '*.jpg' -o -name '*.png' \) | wc -l; }
rate() { python3 -c "print(f'{$1 / $2:.0f}')"; }
on_cpus() { taskset -c "$cpus" "$@"; }

declare -A tiles_rate
run_tiles() {  # name, output folder, command...
  local name=$1 out=$2
  shift 2
  rm -rf "$out"
  local start end
  start=$(seconds)
  if ! on_cpus "$@" >"$data/$name.log" 2>&1; then
    echo "$name failed: $(tail -n 3 "$data/$name.log")" >&2
    rm -rf "$out"
    return
  fi
  end=$(seconds)
  local n elapsed
  n=$(count_tiles "$out")
  elapsed=$(python3 -c "print(f'{$end - $start:.2f}')")
  tiles_rate[$name]=$(rate "$n" "$elapsed")
  echo "$name $n $elapsed" >&2
  printf '%s|%s|%s\n' "$n" "$elapsed" "${tiles_rate[$name]}" >"$data/$name.row"
  rm -rf "$out"
}

if [[ " $parts " == *" tiles "* ]]; then
  echo "## Static tiles: the $size x $size image as JPEG-tiled TIFF and as JPEG 2000, $cores cores ($cpus)"
  echo
  echo "| file | tool | tiles | seconds | tiles/s | vemo tiles is |"
  echo "|---|---|---|---|---|---|"
  for source in "$image" "$jp2"; do
    kind=${source##*.}
    run_tiles "vemo-$kind" "$data/vemo-dzi" "$vemo" tiles "$source" "$data/vemo-dzi" --tile 254 --quality 85 --threads "$cores"
    run_tiles "dzsave-$kind" "$data/vips-dzi" vips dzsave "$source" "$data/vips-dzi/out" --tile-size 254 --overlap 1 \
      --suffix '.jpg[Q=85]'
    if command -v gdal2tiles.py >/dev/null; then
      run_tiles "gdal2tiles-$kind" "$data/gdal-tiles" gdal2tiles.py -p raster --xyz --processes="$cores" -w none \
        -r average "$source" "$data/gdal-tiles"
    fi
    for tool in vemo dzsave gdal2tiles; do
      row=$data/$tool-$kind.row
      [ -f "$row" ] || continue
      ratio=n/a
      [ -n "${tiles_rate[vemo-$kind]:-}" ] &&
        ratio=$(python3 -c "print(f'{${tiles_rate[vemo-$kind]} / ${tiles_rate[$tool-$kind]}:.2f}x')")
      IFS='|' read -r n elapsed r <"$row"
      echo "| $kind | $tool | $n | $elapsed | $r | $ratio |"
    done
  done
  echo
fi
[[ " $parts " == *" serve "* ]] || exit 0

# The tiles both servers are asked for: every Deep Zoom tile of the top three levels (the tile
# counts of a 254- and a 256-pixel grid agree there), shuffled once (fixed seed); warm, the 256
# full-resolution tiles of the middle 16 x 16.
tiles=$data/tiles.txt
warm_tiles=$data/warm-tiles.txt
python3 - "$size" "$tiles" "$warm_tiles" <<'PY'
import math, random, sys
size, tiles, warm = int(sys.argv[1]), sys.argv[2], sys.argv[3]
top = math.ceil(math.log2(size))
out = []
for level in range(top, top - 3, -1):
    extent = math.ceil(size / 2 ** (top - level))
    count = min(math.ceil(extent / 254), math.ceil(extent / 256))
    out += [f"{level}/{x}_{y}.jpg" for y in range(count) for x in range(count)]
random.Random(1).shuffle(out)
open(tiles, "w").write("\n".join(out) + "\n")
count = min(math.ceil(size / 254), math.ceil(size / 256))
middle = range(max(0, count // 2 - 8), min(count, count // 2 + 8))
open(warm, "w").write("".join(f"{top}/{x}_{y}.jpg\n" for y in middle for x in middle))
PY
stem=$(basename "$image" .tif)
# vemo serve twice: with its usual grid (254-pixel tiles, overlap 1) and with IIPImage's, which is
# the file's own (256, no overlap), so that the same URL is the same tile on both servers.
servers="iipimage vemo256 vemo"
prefix_vemo="/images/${stem}_files/"
prefix_vemo256=$prefix_vemo
baseline=${BASELINE:+$(cd "$BASELINE" && pwd)}
if [ -n "$baseline" ]; then
  servers="$servers base256 base"
  prefix_base=$prefix_vemo
  prefix_base256=$prefix_vemo
fi
prefix_iipimage="/fcgi-bin/iipsrv.fcgi?DeepZoom=${image}_files/"

port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
server_pid=
wait_for() {
  for _ in $(seq 100); do curl -sf "$1" >/dev/null && return; sleep 0.1; done
  echo "the server did not answer $1" >&2
  exit 1
}
start_serve() {  # vemo binary, options...
  local binary=$1
  shift
  taskset -c "$server_cpus" "$binary" serve "$image" --port "$port" --threads "$server_cores" "$@" 2>/dev/null &
  server_pid=$!
  wait_for "http://127.0.0.1:$port/images/$stem.dzi"
}
start_vemo() { start_serve "$vemo"; }
start_vemo256() { start_serve "$vemo" --tile 256 --overlap 0; }
start_base() { start_serve "$baseline/bin/vemo"; }
start_base256() { start_serve "$baseline/bin/vemo" --tile 256 --overlap 0; }
# lighttpd on loopback from a configuration of its own in the data folder; it starts the iipsrv
# processes (one per server core) on a Unix socket each and stops them when it stops.
iip=$data/iipimage
start_iipimage() {
  rm -rf "$iip"
  mkdir -p "$iip/www"
  cat >"$iip/lighttpd.conf" <<CONF
server.document-root = "$iip/www"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$iip/error.log"
server.modules = ( "mod_fastcgi" )
server.max-keep-alive-requests = 100000
server.max-keep-alive-idle = 60
fastcgi.server = ( "/fcgi-bin/iipsrv.fcgi" => ((
  "socket" => "$iip/iipsrv.sock",
  "bin-path" => "$iipsrv",
  "min-procs" => $server_cores,
  "max-procs" => $server_cores,
  "check-local" => "disable",
  "bin-environment" => ( "JPEG_QUALITY" => "85" )
)))
CONF
  taskset -c "$server_cpus" lighttpd -D -f "$iip/lighttpd.conf" 2>"$iip/stderr.log" &
  server_pid=$!
  wait_for "http://127.0.0.1:$port/fcgi-bin/iipsrv.fcgi?DeepZoom=$image.dzi"
}
stop_server() {
  kill -INT "$server_pid"
  wait "$server_pid" || true
  server_pid=
}
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
# CPU seconds (user + system) the server and its child processes (iipsrv) have used so far.
ticks=$(getconf CLK_TCK)
server_cpu() {
  local total=0 pid
  for pid in "$server_pid" $(pgrep -P "$server_pid"); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  python3 -c "print($total / $ticks)"
}

# The largest resident memory the server and its child processes (iipsrv) have had, in MiB.
server_peak_mib() {
  local total=0 pid
  for pid in "$server_pid" $(pgrep -P "$server_pid"); do
    total=$((total + $(awk '/^VmHWM:/{print $2}' "/proc/$pid/status")))
  done
  echo $((total / 1024))
}

# wrk with serve_load.lua: clients, paths file, once (end when each thread has its slice
# answered), seconds at most. Prints name=value lines, the server's CPU seconds among them.
load() {
  local clients=$1 file=$2 once=$3 duration=$4
  local threads=$((clients < 8 ? clients : 8))
  local done_file=$data/wrk-done.txt out=$data/wrk-out.txt
  rm -f "$done_file"
  local cpu_before
  cpu_before=$(server_cpu)
  PATHS_FILE=$file ONCE=$once THREADS=$threads DONE_FILE=$done_file taskset -c "$client_cpus" \
    wrk -t"$threads" -c"$clients" -d"${duration}s" -s "$here/serve_load.lua" "http://127.0.0.1:$port" >"$out" &
  local wrk_pid=$!
  if [ "$once" = 1 ]; then
    while kill -0 "$wrk_pid" 2>/dev/null; do
      [ -f "$done_file" ] && [ "$(wc -l <"$done_file")" -ge "$threads" ] && kill -INT "$wrk_pid" 2>/dev/null
      sleep 0.1
    done
  fi
  wait "$wrk_pid"
  echo "cpu_seconds=$(python3 -c "print($(server_cpu) - $cpu_before)")"
  awk '/^(p95_ms|requests|seconds|busy_seconds|errors) /{print $1"="$2}' "$out"
}

# One fresh server: the cold pass, then the warm load. Appends a line to serve-NAME-CLIENTS.txt:
# cold tiles/s, p95 ms, CPU ms per tile, then the same warm, then the errors and the peak memory.
measure() {  # server name, clients
  local name=$1 clients=$2 prefix_var=prefix_$1
  sed "s|^|${!prefix_var}|" "$tiles" >"$data/paths-$name.txt"
  sed "s|^|${!prefix_var}|" "$warm_tiles" >"$data/warm-paths-$name.txt"
  "start_$name"
  local cold_requests cold_seconds cold_busy_seconds cold_p95_ms cold_errors cold_cpu_seconds
  local warm_requests warm_seconds warm_busy_seconds warm_p95_ms warm_errors warm_cpu_seconds
  eval "$(load "$clients" "$data/paths-$name.txt" 1 60 | sed 's/^/cold_/')"
  eval "$(load "$clients" "$data/warm-paths-$name.txt" 0 8 | sed 's/^/warm_/')"
  local peak_mib
  peak_mib=$(server_peak_mib)
  stop_server
  python3 -c "print(f'{$cold_requests / $cold_busy_seconds:.0f} $cold_p95_ms {1000 * $cold_cpu_seconds / $cold_requests:.3f} \
{$warm_requests / $warm_seconds:.0f} $warm_p95_ms {1000 * $warm_cpu_seconds / $warm_requests:.3f} \
$((cold_errors + warm_errors)) $peak_mib')" >>"$data/serve-$name-$clients.txt"
  echo "$name $clients clients: $(tail -n 1 "$data/serve-$name-$clients.txt")" >&2
}

for clients in 1 8 64; do
  for _ in $(seq "$rounds"); do
    for name in $servers; do measure "$name" "$clients"; done
  done
done

echo "## Deep Zoom tiles of the $size x $size TIFF: vemo serve beside IIPImage, wrk on loopback"
echo
echo "Servers on $server_cores cores ($server_cpus), wrk on $client_cpus; medians of $rounds rounds, the servers taking"
echo "turns, each round a fresh server. Cold: the $(wc -l <"$tiles") tiles of the top three levels once each, in random"
echo "order (tiles/s over the time from the first request to the last answer). Warm: the $(wc -l <"$warm_tiles")"
echo "full-resolution tiles of the middle over and over for 8 s. CPU: the server's processes' user + system"
echo "time per tile. Peak: the server's processes' largest resident memory (VmHWM), summed. p95 ratios below 1 are"
echo "vemo serve's shorter latencies. vemo serve (256) serves"
echo "IIPImage's grid (--tile 256 --overlap 0), vemo serve its own (254, overlap 1)."
[ -z "$baseline" ] || echo "The baseline rows are the vemo serve of $baseline, in the same turns."
echo
echo "| clients | server | cold tiles/s | cold p95 ms | cold CPU ms/tile | warm tiles/s | warm p95 ms | warm CPU ms/tile | errors | peak MiB | tiles/s vs IIPImage (cold, warm) | p95 vs IIPImage (cold, warm) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
python3 - "$data" $servers <<'PY'
import statistics, sys
data, names = sys.argv[1], sys.argv[2:]
labels = {"iipimage": "IIPImage", "vemo256": "vemo serve (256)", "vemo": "vemo serve",
          "base256": "baseline (256)", "base": "baseline"}
def medians(name, clients):
    rows = [line.split() for line in open(f"{data}/serve-{name}-{clients}.txt")]
    cols = list(zip(*rows))
    return ([statistics.median(float(v) for v in col) for col in cols[:6]] + [sum(int(v) for v in cols[6])] +
            [max(int(v) for v in cols[7])])
for clients in (1, 8, 64):
    peer = medians("iipimage", clients)
    for name in names:
        m = medians(name, clients)
        print(f"| {clients} | {labels[name]} | {m[0]:.0f} | {m[1]:.2f} | {m[2]:.2f} | {m[3]:.0f} | {m[4]:.2f} | {m[5]:.2f} | {m[6]} | {m[7]} "
              f"| {m[0] / peer[0]:.2f}x, {m[3] / peer[3]:.2f}x | {m[1] / peer[1]:.2f}x, {m[4] / peer[4]:.2f}x |")
PY
