// The tiles in which a JPEG 2000 file is decoded and cached at one resolution reduction.
//
// They follow the codestream's own tiles, since OpenJPEG decodes codestream tile by codestream
// tile: where reduced codestream tiles are small, a tile groups several of them (fewer decode
// calls, each reading their headers once); where one is large (an untiled file), a tile is a part
// of it, so a view decodes only the area it shows.
#pragma once

#include "jp2_file.h"
#include "scene/tiles/tile_grid.h"

#include <cstdint>
#include <vector>

namespace vemo::jp2 {

// The side that tiles aim for, in reduced pixels: codestream tiles larger than twice this are
// split into tiles of this side (a view decodes the parts of one codestream tile that it lacks
// in one OpenJPEG call, see Jp2Tiles' decode groups); those smaller than kGroupTarget are grouped
// up to about that side. Tiles decode in parallel, one OpenJPEG call each, and every call reads
// the headers of the codestream tiles it decodes, so small reduced ones are grouped, but only a
// little.
inline constexpr int32_t kTileTarget = 256;
inline constexpr int32_t kGroupTarget = 64;

struct Jp2Grid {
  std::vector<int32_t> xImage, yImage;   // tile edges in full-resolution image pixels
  tiles::TileGrid reduced;               // the same edges at the reduction
  bool splitsTiles = false;              // its tiles are parts of codestream tiles
};

Jp2Grid GridAt(const Jp2Layout& layout, int32_t reduction);

// Full-resolution image pixels [x0, x1) x [y0, y1), from the image's near corner.
struct Jp2Area {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Codestream tile t's part of the image (empty for a tile outside it).
Jp2Area CodestreamTileArea(const Jp2Layout& layout, int32_t t);

// Image coordinate `v` (full resolution, from the image's near corner) at `reduction`: OpenJPEG
// reduces reference grid coordinates by rounding up.
int32_t Reduce(int32_t origin, int32_t v, int32_t reduction);

}  // namespace vemo::jp2
