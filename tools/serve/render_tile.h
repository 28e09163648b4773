// One tile or IIIF image: one GetBitmap of its rectangle at its level, encoded.
#pragma once

#include "encode.h"
#include "iiif.h"
#include "tile_pyramid.h"

#include <VemoWrapper.h>

#include <stdexcept>
#include <string>

namespace vemo_serve {

// A view the library did not render, with the component's reason.
struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The width to ask GetBitmap for so that its bitmap holds the tile's pixels and as few more as
// its rule allows: the bitmap is the next multiple of 4 strictly above the scaled width, and all
// of it is decoded, so asking for exactly a 256-pixel tile would decode 4 columns of the next
// file tile too. One pixel less gives the same pixels in a bitmap exactly 256 wide.
int NarrowestWidth(const TileView& view);

// The encoded tile. Throws RenderError, or std::runtime_error from the encoder.
std::string RenderTile(ReaderHandle reader, const TileView& view, TileFormat format, int quality);

// The level at or below 0 whose magnification is the smallest power of two at or above `scale`
// (0 < scale <= 1): the fewest pixels that still hold the requested detail.
int LevelForScale(double scale);

// The region at the level of its scale, brought to the exact size requested.
std::string RenderIiif(ReaderHandle reader, const IiifImageRequest& request, int quality);

}  // namespace vemo_serve
