// Decoded tiles of a tiled TIFF read straight through libtiff: a tile is one tile of the file,
// decoded once into its samples, with none of GDAL's block cache between the file and the tile
// cache. Each decoding thread has a libtiff handle of its own per level, all over one shared
// descriptor read with pread, so that any number of them read at once.
#pragma once

#include "core/raster_backend.h"
#include "scene/tile_source.h"

#include <memory>

namespace vemo::component {

// A tile source for path when it is a TIFF whose every level, as GDAL describes it in `info`, is
// an image directory of the file that libtiff decodes by itself: tiled, one plane of interleaved
// unsigned samples of tileSampleBytes each, a common compression, grey, RGB or JPEG-compressed
// YCbCr (converted to RGB, as GDAL does), with no alpha, mask or nodata. Null otherwise (external
// overviews, strips, palettes, other photometrics, ...), with the reason, and the caller keeps
// reading through GDAL.
// With `strips`, levels in strips are read too (a tile of the cache is a band of whole strips).
std::unique_ptr<TileSource> OpenTiffTiles(const char* path, const RasterInfo& info, bool strips = false);

// Without GDAL (the Windows build): libtiff describes the file itself, as GDAL would (the first
// directory and its reduced images; palettes, alpha, nodata, masks and samples other than
// unsigned 8 or 16 bits are declined, since only GDAL reads them), levels in strips are read
// too, an overview whose first and last tiles do not decode is left out, and the file is refused
// when no level decodes. Null with the reason.
std::unique_ptr<TileSource> OpenTiffDirect(const char* path);

}  // namespace vemo::component
