// One opened image, as the library sees it through IImageSource.
//
// Description: width and height of full resolution; bits per sample of the file's sample type
// (8 for a palette image, whose indices are shown through their colours, and for samples of 1
// to 7 bits, scaled to 0..255); colour model 3 (grey) for one band, 0 (RGB) for three 8-bit
// bands, otherwise 3000 with the band count. A palette is 3 bands, RGB, 1 when it is grey and 4
// (RGBA) when some entry is not opaque. Alpha gets no code of its own: an RGBA image is 3000
// with 4 bands (alpha the fourth, so display output, bands 2, 1, 0, leaves it out) and grey with
// alpha is 3000 with 2 bands (display output shows band 0). Flags CapSetRegion | CapMagAny | CapUnclipped;
// magnification from 2^-32 to 2^16 (see below).
//
// Decode(request, 2, 0) fills the request's buffer with a scene:
// - sceneRect x and y are the scene's near corner in full-resolution image pixels; its width and
//   height, rounded (floor(v + 0.5)), are the output's pixels per row and rows; magnification is
//   output pixels per image pixel. The scene shows image window (x, y, width / m, height / m).
// - Output band i takes image band bandMap[i] (0-based), for i below outputBands; samples of a
//   pixel follow one another in that order, rows lie rowStride bytes apart. colourModel and
//   bandCount are not read: outputBands and bandMap say it all.
// - sampleType 0 or 1: 8-bit, the display output; an image whose samples are not 8-bit is
//   stretched (see display_stretch.h). Bands read without the image's alpha band come
//   composited over black (8-bit ones times alpha / 255); samples the file marks as holding no
//   data (its nodata value, a mask, NaN) are 0. 2: unsigned 16-bit, 3: signed 16-bit, 10: 32-bit
//   float, all with the image's values converted unstretched (clamped to the type's range) and
//   unmasked, except that an 8-bit image's samples are those of its display output.
// - Output pixels whose centres fall outside the image are background: every sample 0. Bytes
//   between a row's last pixel and the next row are left as they were.
// - An empty scene (rounded width or height not above 0) succeeds and writes nothing. A null
//   request or buffer gives E_POINTER; a wrong structSize or mode, a non-finite scene, a
//   magnification not above 0, outputBands outside 1..256, a band map entry that names no band
//   of the image, an unknown sample type or a rowStride shorter than a row give E_INVALIDARG, all
//   without writing to the buffer. A read failure gives E_FAIL.
#pragma once

#include "component/image_component.h"
#include "scene/display_stretch.h"
#include "core/raster_backend.h"

#include <memory>

namespace vemo::component {

// The library clamps a view's magnification to this range while it sizes the bitmap from the
// level alone, so the range covers every level at which GetBitmap can make a bitmap: from 2^-30
// (one row of a rectangle 2^30 pixels tall) to 2^14 (a bitmap of 16384 pixels a side from one
// pixel; 2^15 overflows its 32-bit size), with a level to spare at each end.
inline constexpr double kMaxMagnification = 65536.0;                 // 2^16
inline constexpr double kMinMagnification = 1.0 / 4294967296.0;      // 2^-32

// Takes the backend; `stretch` is used for 8-bit output of deeper samples. Gives null when
// memory is short.
IImageSource* NewImageSource(std::unique_ptr<RasterBackend> backend, const DisplayStretch& stretch);

}  // namespace vemo::component
