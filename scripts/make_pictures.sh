#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures: the demo's sample rendered by `vemo render`, and
# a screenshot of vemo-view showing it in a real window on a private Xvfb display. Runs
# scripts/demo.sh first when its viewer or sample is missing. Each picture is reduced to 256
# colours so that it stays small in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/vemo-view ] && [ -f out/sample.tif ] || scripts/demo.sh
for tool in Xvfb xdotool xwd xwdtopnm pamdepth pngtopnm pnmquant pnmtopng; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install_deps.sh"; exit 1; }
done
pictures=docs/pictures
mkdir -p "$pictures"
tmp=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
  [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The rendering: the whole 16384-pixel sample at 480 pixels wide.
build/bin/vemo render out/sample.tif -o "$tmp/render.png" --width 480
pngtopnm "$tmp/render.png" | pnmquant 256 2>/dev/null | pnmtopng >"$pictures/render.png"

# The viewer, two levels in from the fitted view so its labelled grids show.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"
build/bin/vemo-view out/sample.tif --size 720x450 >"$tmp/viewer.log" 2>&1 &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^sample.tif - " | head -1) || {
  cat "$tmp/viewer.log"
  echo "no viewer window"
  exit 1
}
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 360 225
level_now() { xdotool getwindowname "$window" | sed -n 's/.* - level \(-\{0,1\}[0-9]*\) .*/\1/p'; }
fitted=$(level_now)
xdotool key plus key plus
for _ in $(seq 100); do
  [ "$(level_now)" = "$((fitted + 2))" ] && break
  sleep 0.1
done
[ "$(level_now)" = "$((fitted + 2))" ] || { echo "the viewer did not zoom: $(xdotool getwindowname "$window")"; exit 1; }
sleep 1  # the redraw after the title
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pamdepth 255 | pnmquant 256 2>/dev/null | pnmtopng >"$pictures/viewer.png"
xdotool key q
ls -l "$pictures/render.png" "$pictures/viewer.png"
