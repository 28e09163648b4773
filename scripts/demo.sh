#!/usr/bin/env bash
# Sets up a fresh machine, builds the library and its tools (the viewer too when SDL2 is there),
# makes the default sample (a 16384 x 16384 pyramidal image) and renders views of it at several
# zoom levels into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEMO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vemo
# CMake makes the viewer's target only when it found SDL2 (Debian: libsdl2-dev).
viewer=""
targets=$(cmake --build build --target help)  # whole: grep -q would cut the pipe under pipefail
if grep -qw vemo-view <<<"$targets"; then
  cmake --build build -j"$(nproc)" --target vemo-view
  viewer=build/bin/vemo-view
fi
mkdir -p out
vemo=build/bin/vemo
[ -f out/sample.tif ] || "$vemo" sample -o out/sample.tif --size 16384
"$vemo" info out/sample.tif
"$vemo" render out/sample.tif -o out/whole.png
"$vemo" render out/sample.tif -o out/quarter.png --rect 4096,4096,8192,6144 --level -3
"$vemo" render out/sample.tif -o out/detail.png --rect 8000,8000,1024,768 --level 0
"$vemo" render out/sample.tif -o out/closeup.bmp --rect 8100,8100,256,192 --level 3
"$vemo" render out/sample.tif -o out/whole-800.jpg --width 800
ls -l out/*.png out/*.jpg out/*.bmp
echo
if [ -n "$viewer" ]; then
  echo "To look around the sample in a window (drag to pan, wheel or + / - to zoom, q quits):"
  echo "  $viewer out/sample.tif"
else
  echo "The viewer was not built: it needs SDL2 (Debian: libsdl2-dev), then run scripts/demo.sh again."
fi
