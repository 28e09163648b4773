#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures: the demo's sample rendered by `vemo render`, and
# a screenshot of vemo-view showing it in a real window on a private Xvfb display (xvfb-run).
# Runs scripts/demo.sh first when its viewer or sample is missing. Each picture is reduced to
# 256 colours so that it stays small in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=docs/pictures

if [ "${1:-}" != --on-display ]; then
  [ -x build/bin/vemo-view ] && [ -f out/sample.tif ] || scripts/demo.sh
  for tool in xvfb-run xauth xdotool xwd xwdtopnm pamdepth pngtopnm pnmquant pnmtopng; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install_deps.sh"; exit 1; }
  done
  mkdir -p "$pictures"
  # The rendering: the whole 16384-pixel sample at 480 pixels wide.
  build/bin/vemo render out/sample.tif -o - --width 480 | pngtopnm | pnmquant 256 2>/dev/null |
    pnmtopng >"$pictures/render.png"
  # The rest on a display of its own, which xvfb-run ends with it.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-display
  ls -l "$pictures/render.png" "$pictures/viewer.png"
  exit 0
fi

# The viewer, two levels in from the fitted view so its labelled grids show.
log=$(mktemp)
build/bin/vemo-view out/sample.tif --size 720x450 >"$log" 2>&1 &
viewer_pid=$!
trap 'kill "$viewer_pid" 2>/dev/null || true; rm -f "$log"' EXIT
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^sample.tif - " | head -1) || {
  cat "$log"
  echo "no viewer window"
  exit 1
}
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 360 225
level_now() { xdotool getwindowname "$window" | sed -n 's/.* - level \(-\{0,1\}[0-9]*\) .*/\1/p'; }
wanted=$(($(level_now) + 2))
xdotool key plus key plus
for _ in $(seq 100); do
  [ "$(level_now)" = "$wanted" ] && break
  sleep 0.1
done
[ "$(level_now)" = "$wanted" ] || { echo "the viewer did not zoom: $(xdotool getwindowname "$window")"; exit 1; }
sleep 1  # the redraw comes after the title
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pamdepth 255 | pnmquant 256 2>/dev/null |
  pnmtopng >"$pictures/viewer.png"
xdotool key q
wait "$viewer_pid" || true
