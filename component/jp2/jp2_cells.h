// The cells in which a JPEG 2000 file is decoded and cached at one resolution reduction.
//
// Cells follow the codestream's tiles, since OpenJPEG decodes tile by tile: where reduced tiles
// are small, a cell groups several of them (fewer decode calls, each reading its tiles' headers
// once); where one tile is large (an untiled file), a cell is a part of it, so a view decodes
// only the area it shows.
#pragma once

#include "jp2_file.h"
#include "tiles/tile_grid.h"

#include <cstdint>
#include <vector>

namespace vemo::jp2 {

// The side that cells aim for, in reduced pixels: tiles larger than twice this are split into
// cells of this side; tiles smaller than kGroupTarget are grouped up to about that side. Cells
// decode in parallel, one OpenJPEG call each, and every call reads the headers of the tiles it
// decodes, so small reduced tiles are grouped, but only a little.
inline constexpr int32_t kCellTarget = 512;
inline constexpr int32_t kGroupTarget = 64;

struct Jp2Cells {
  std::vector<int32_t> xImage, yImage;   // cell edges in full-resolution image pixels
  tiles::TileGrid grid;                  // the same edges at the reduction
};

Jp2Cells CellsAt(const Jp2Layout& layout, int32_t reduction);

// Image coordinate `v` (full resolution, from the image's near corner) at `reduction`: OpenJPEG
// reduces reference grid coordinates by rounding up.
int32_t Reduce(int32_t origin, int32_t v, int32_t reduction);

}  // namespace vemo::jp2
