// Decoded tiles of a raster that GDAL reads. Tiles follow the file's blocks: a tile of a tiled
// file (small tiles grouped), a band of whole strips of a striped one, cut across when the
// strips are very wide. A tile is read at its own size, so its pixels are the file's.
#pragma once

#include "core/raster_backend.h"
#include "scene/tile_source.h"

#include <memory>

namespace vemo::component {

// Takes a GDAL backend of a raster whose tileSampleBytes is 1 or 2.
std::unique_ptr<TileSource> NewGdalTiles(std::unique_ptr<RasterBackend> gdal);

// A tile's side along one axis from the block's side there and the level's.
int32_t GdalTileSide(int32_t block, int32_t level);

}  // namespace vemo::component
