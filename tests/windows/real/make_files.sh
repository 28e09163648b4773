#!/usr/bin/env bash
# Makes the real files the Windows test opens, small so the step stays cheap: generated pictures
# written by GDAL (gdal_translate, gdaladdo) as the layouts the direct backends read on Windows.
# Usage: make_files.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
export GDAL_PAM_ENABLED=NO  # no .aux.xml files beside the fixtures
python3 - <<'PY'
# An RGB picture of gradients and a fine pattern (so resampling shows), and a 16-bit grey one
# whose values span a few thousand, as scans and elevation do.
w, h = 700, 500
rgb = bytearray()
for y in range(h):
    for x in range(w):
        rgb += bytes(((x * 255) // w, (y * 255) // h, ((x ^ y) * 7) & 255))
open("rgb.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))
gw, gh = 600, 400
grey = bytearray()
for y in range(gh):
    for x in range(gw):
        v = 1000 + x * 5 + y * 3 + ((x * y) % 97) * 11
        grey += v.to_bytes(2, "big")
open("grey16.pgm", "wb").write(b"P5\n%d %d\n65535\n" % (gw, gh) + bytes(grey))
PY
q="-q"
gdal_translate $q -co TILED=YES -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR rgb.ppm jpeg_pyramid.tif
gdaladdo $q -r average jpeg_pyramid.tif 2 4
gdal_translate $q -co TILED=YES -co COMPRESS=DEFLATE rgb.ppm deflate_pyramid.tif
gdaladdo $q -r average deflate_pyramid.tif 2 4 8
gdal_translate $q -co TILED=NO -co COMPRESS=DEFLATE -co BLOCKYSIZE=16 rgb.ppm striped.tif
gdal_translate $q -ot UInt16 -co TILED=YES -co COMPRESS=DEFLATE grey16.pgm grey16_tiled.tif
gdaladdo $q -r average grey16_tiled.tif 2 4
gdal_translate $q -ot UInt16 -co TILED=NO -co COMPRESS=NONE grey16.pgm grey16_striped.tif
gdal_translate $q -of JP2OpenJPEG -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 -co RESOLUTIONS=4 -co QUALITY=40 rgb.ppm tiled.jp2
# Damaged files: a TIFF header over garbage, a JPEG 2000 signature over garbage.
python3 - <<'PY'
import random
r = random.Random(7)
open("corrupt.tif", "wb").write(b"II*\x00\x08\x00\x00\x00" + bytes(r.randrange(256) for _ in range(4000)))
open("corrupt.jp2", "wb").write(b"\x00\x00\x00\x0cjP  \r\n\x87\n" + bytes(r.randrange(256) for _ in range(4000)))
PY
# A path outside ASCII that the ANSI code page (1252) holds: the library hands the component the
# path in that code page.
cp jpeg_pyramid.tif "café.tif"
rm -f rgb.ppm grey16.pgm
