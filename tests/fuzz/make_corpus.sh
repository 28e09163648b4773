#!/usr/bin/env bash
# Remakes the seed corpora in corpus/ from small images like the tests' fixtures (the same
# layouts: tiled with overviews, strips, JPEG-compressed, 16-bit, JPEG 2000 tiled with several
# resolutions, PNG, JPEG, GIF). Needs gdal-bin and python3. The corpora are committed; run this
# only to change them.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export GDAL_PAM_ENABLED=NO

# A smooth three-band pattern, as the tests' PatternValue draws it, in binary PPM and PGM.
python3 - "$tmp" <<'PY'
import math, sys
def write(path, w, h, bands):
    magic = b"P6" if bands == 3 else b"P5"
    data = bytearray()
    for y in range(h):
        for x in range(w):
            for b in range(bands):
                v = math.sin(x / 6.4 + b * 1.3) * math.cos(y / 7.9 - b * 0.7)
                data.append(round(128 + 100 * v))
    with open(path, "wb") as f:
        f.write(magic + b"\n%d %d\n255\n" % (w, h) + bytes(data))
write(sys.argv[1] + "/rgb.ppm", 100, 80, 3)
write(sys.argv[1] + "/grey.pgm", 100, 80, 1)
write(sys.argv[1] + "/small.ppm", 12, 12, 3)
PY

t() { gdal_translate -q "$@"; }
rm -rf corpus
mkdir -p corpus/fuzz_tiff corpus/fuzz_jp2 corpus/fuzz_gdal corpus/fuzz_get_bitmap corpus/fuzz_load_path

c=corpus/fuzz_tiff
t -of GTiff -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32 -co COMPRESS=DEFLATE "$tmp/rgb.ppm" $c/tiled-overviews.tif
gdaladdo -q -r average $c/tiled-overviews.tif 2 4
t -of GTiff -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32 -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR \
  "$tmp/rgb.ppm" $c/tiled-jpeg.tif
t -of GTiff -co BLOCKYSIZE=16 -co COMPRESS=LZW "$tmp/rgb.ppm" $c/strips.tif
t -of GTiff -ot UInt16 -scale 0 255 0 60000 -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 "$tmp/grey.pgm" \
  $c/tiled-16bit.tif
t -of GTiff -ot Float32 -co BIGTIFF=YES -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -srcwin 0 0 40 30 \
  "$tmp/grey.pgm" $c/bigtiff-float.tif
t -of GTiff -co COMPRESS=PACKBITS -srcwin 0 0 40 30 "$tmp/grey.pgm" $c/strips-grey.tif

c=corpus/fuzz_jp2
t -of JP2OpenJPEG -co CODEC=J2K -co BLOCKXSIZE=32 -co BLOCKYSIZE=32 -co RESOLUTIONS=3 -co QUALITY=20 \
  "$tmp/rgb.ppm" $c/tiled.j2k
t -of JP2OpenJPEG -co RESOLUTIONS=2 -co QUALITY=10 "$tmp/grey.pgm" $c/grey.jp2
t -of JP2OpenJPEG -co CODEC=J2K -co BLOCKXSIZE=32 -co BLOCKYSIZE=32 -co RESOLUTIONS=2 "$tmp/small.ppm" $c/small-tiles.j2k
t -of JP2OpenJPEG -ot UInt16 -scale 0 255 0 4000 -co NBITS=12 -co RESOLUTIONS=2 -co QUALITY=20 -srcwin 0 0 40 30 \
  "$tmp/grey.pgm" $c/12bit.jp2
t -of JP2OpenJPEG -co REVERSIBLE=YES -co RESOLUTIONS=1 -srcwin 0 0 24 20 "$tmp/rgb.ppm" $c/lossless.jp2

c=corpus/fuzz_gdal
t -of PNG "$tmp/rgb.ppm" $c/rgb.png
t -of PNG -b 1 -b 1 -srcwin 0 0 40 30 "$tmp/rgb.ppm" $c/grey-alpha.png
t -of JPEG -co QUALITY=50 "$tmp/rgb.ppm" $c/rgb.jpg
t -of JPEG -co QUALITY=50 -co PROGRESSIVE=ON "$tmp/grey.pgm" $c/progressive.jpg
t -of GIF -srcwin 0 0 40 30 "$tmp/grey.pgm" $c/grey.gif
t -of BMP -srcwin 0 0 20 10 "$tmp/rgb.ppm" $c/rgb.bmp
t -of PNM -srcwin 0 0 20 10 "$tmp/rgb.ppm" $c/rgb.ppm
# A VRT names other files: the component must refuse it, whatever it names.
t -of VRT -srcwin 0 0 20 10 $c/rgb.png $c/window.vrt
sed -i "s|$(pwd)/||g; s|$c/||g" $c/window.vrt

# GetBitmap arguments: x, y, width, height, level as little-endian 32-bit integers.
args() { python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<5i", *map(int, sys.argv[1:])))' "$@"; }
c=corpus/fuzz_get_bitmap
args 0 0 700 500 -2 >$c/whole-level-2
args 100 50 256 192 1 >$c/detail-level-1
args -300 -200 1400 1000 -3 >$c/beyond-edges
args 690 490 64 64 4 >$c/enlarged-corner
args -2147483648 -2147483648 2147483647 2147483647 -31 >$c/extremes
args 0 0 1 1 2147483647 >$c/huge-level

# Paths as UTF-16LE: the two images in the fuzzer's folder, one missing, one non-ASCII.
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
c=corpus/fuzz_load_path
utf16 "a.png" >$c/ascii
utf16 "é日.png" >$c/non-ascii
utf16 "./missing.png" >$c/missing
utf16 "Ａ.png" >$c/fullwidth
