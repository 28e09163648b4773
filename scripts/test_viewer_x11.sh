#!/usr/bin/env bash
# Runs vemo-view in a real window on a private Xvfb display: zooms, pans and drags it with
# xdotool, checks the title bar follows, takes a screenshot that must show the picture, and quits
# with a key. Then, over a test component whose every decode takes 4 seconds, checks that the
# window answers input and quits while a decode is pending, showing the frame it has, scaled, and
# the busy mark. test_viewer_x11.sh [BUILD_DIR] (default: the release build of scripts/test.sh).
# The screenshot is left at BUILD_DIR/viewer_x11.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${VEMO_TEST_OUT:-$(pwd)/build-test}/release}
viewer=$build/bin/vemo-view
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng pnmcut pamdepth ppmhist; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install_deps.sh"; exit 1; }
done
[ -x "$viewer" ] || { echo "$viewer is missing: is SDL2 (libsdl2-dev) installed and the tree built?"; exit 1; }
slow_component=$build/tests/tools/viewer/slow_component.so
[ -f "$slow_component" ] || { echo "$slow_component is missing: build the tests"; exit 1; }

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

fail() {
  echo "FAILED: $*"
  [ ! -s "$tmp/viewer.log" ] || sed 's/^/  vemo-view: /' "$tmp/viewer.log"
  exit 1
}

"$build/bin/vemo" sample --size 4096 -o "$tmp/sample.tif" >/dev/null

# Xvfb picks a free display and writes its number to the pipe once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$tmp/display")"

"$viewer" "$tmp/sample.tif" --size 800x600 >"$tmp/viewer.log" 2>&1 &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^sample.tif - " | head -1) || fail "no viewer window"

# Waits until the title bar matches a pattern, for at most a tenth of a second times $3 (default
# 50); the viewer retitles after each input.
title=""
expect_title() {
  for _ in $(seq "${3:-50}"); do
    title=$(xdotool getwindowname "$window")
    [[ $title =~ $1 ]] && { echo "title: $title"; return 0; }
    sleep 0.1
  done
  fail "title '$title' does not match '$1' after $2"
}

# The window's pixels, cut from a screenshot of the screen (nothing covers it: there is no
# window manager), into $tmp/window.ppm.
shoot_window() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 >"$tmp/screen.ppm"
  pnmcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" "$tmp/screen.ppm" >"$tmp/window.ppm"
  window_width=$WIDTH
}

# Whether the window shows the busy mark: a 12 x 12 square of (255, 204, 0), 8 pixels in from
# its top-right corner.
busy_shown() {
  shoot_window
  local colours
  colours=$(pnmcut -left $((window_width - 20)) -top 8 -width 12 -height 12 "$tmp/window.ppm" | ppmhist -noheader)
  [[ $(wc -l <<<"$colours") -eq 1 && $colours =~ ^\ *255\ +204\ +0[[:space:]] ]]
}

# Waits up to $1 tenths of a second for the pending frames to arrive.
expect_idle() {
  for _ in $(seq "$1"); do
    busy_shown || return 0
    sleep 0.1
  done
  fail "the busy mark is still shown after $2"
}

# The number of colours in the window's last shot.
window_colours() { ppmhist -noheader "$tmp/window.ppm" | wc -l; }

# Waits up to $1 tenths of a second for the viewer to end, and requires exit status 0.
expect_exit() {
  for _ in $(seq "$1"); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$viewer_pid" 2>/dev/null; then fail "q did not quit the viewer $2"; fi
  local status=0
  wait "$viewer_pid" || status=$?
  viewer_pid=""
  [ "$status" -eq 0 ] || fail "the viewer exited with $status"
}

# 4096 pixels fit 800 x 600 at level -3 (512 pixels), centred.
expect_title "level -3 \(1:8\) - centre 2048, 2048$" "opening"
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 400 300
xdotool key plus
expect_title "level -2 \(1:4\) - centre 2048, 2048$" "+ over the centre"
xdotool key Right
expect_title "level -2 \(1:4\) - centre 2448, 2048$" "the right arrow"
# A drag of 50 pixels left and 25 up at 1:4 moves the centre 200 right and 100 down.
xdotool mousedown 1 mousemove_relative --sync -- -50 -25 mouseup 1
expect_title "level -2 \(1:4\) - centre 2648, 2148$" "a drag"
# The wheel zooms in about the cursor, now at (350, 275): the point under it stays.
xdotool click 4
expect_title "level -1 \(1:2\) - centre 2548, 2098$" "the wheel"
xdotool key minus key minus key Home
expect_title "level -3 \(1:8\) - centre 2048, 2048$" "Home"
xdotool key plus
expect_title "level -2 \(1:4\) - centre 1848, 1948$" "+ at the cursor"

expect_idle 100 "the last zoom"
shot="$build/viewer_x11.png"
xwd -root -silent | xwdtopnm 2>/dev/null >"$tmp/screen.ppm"
pnmtopng "$tmp/screen.ppm" >"$shot"
colours=$(ppmhist -noheader "$tmp/screen.ppm" | wc -l)
echo "screenshot: $shot ($colours colours)"
[ "$colours" -ge 256 ] || fail "the screenshot is nearly blank ($colours colours)"

# A smaller window fits the image one level lower: 512 pixels no longer fit 480.
xdotool windowsize --sync "$window" 640 480
xdotool key Home
expect_title "level -4 \(1:16\) - centre 2048, 2048$" "a resize and Home"

xdotool key q
expect_exit 50 ""
echo "viewer under Xvfb: ok"

# The same window over a component whose every decode takes 4 s, registered beside copies of the
# library and the platform layer. The bounds below are generous against the window's own work
# (tens of milliseconds) and well inside the decode's 4 s, so a window that waited for a decode
# fails them on any machine.
mkdir -p "$tmp/slow/comreg"
cp "$build/lib/libVemoWrapper.so" "$build/lib/libposixwin.so" "$tmp/slow/"
echo "$slow_component" >"$tmp/slow/comreg/{C08EC2C9-2633-4B5D-9B24-60157F275832}"
echo "slow test image 4096 4096 4000" >"$tmp/slow.txt"
LD_LIBRARY_PATH=$tmp/slow "$viewer" "$tmp/slow.txt" --size 800x600 >"$tmp/viewer.log" 2>&1 &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^slow.txt - " | head -1) || fail "no slow viewer window"
expect_title "level -3 \(1:8\) - centre 2048, 2048$" "opening the slow image" 20
busy_shown || fail "no busy mark while the first view decodes"
expect_idle 150 "the first slow decode"
window_colours_first=$(window_colours)
[ "$window_colours_first" -ge 64 ] || fail "the first slow frame is nearly blank ($window_colours_first colours)"
echo "slow image: first frame shown ($window_colours_first colours)"

xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 400 300
xdotool key plus
expect_title "level -2 \(1:4\) - centre 2048, 2048$" "+ while the next view decodes" 10
busy_shown || fail "no busy mark while the zoomed view decodes"
zoomed_colours=$(window_colours)
[ "$zoomed_colours" -ge 64 ] || fail "the window does not show the coarser frame, scaled ($zoomed_colours colours)"
echo "slow image: the coarser frame shown scaled while the view decodes ($zoomed_colours colours)"
xdotool key Right
expect_title "level -2 \(1:4\) - centre 2448, 2048$" "an arrow key while a decode is pending" 10

xdotool key q
expect_exit 15 "within 1.5 s while a decode was pending"
echo "viewer under Xvfb with a slow decode: ok"
