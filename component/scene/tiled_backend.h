// A backend that reads views from decoded tiles: the tiles a window needs come from the tile
// cache (decoded in parallel on the worker pool when absent) and are resampled straight into
// the caller's buffer. Pixels do not depend on whether the cache keeps anything. Reduced levels
// that the source lacks are added as virtual levels (scene/virtual_levels.h). A tile that does
// not decode is background in the view (with WindowRead::damage) and is tried again by the next
// view that needs it: the cache never keeps a failure, nor a tile decoded in part.
#pragma once

#include "core/raster_backend.h"
#include "scene/tile_source.h"

#include <memory>

namespace vemo::tiles {
class TileCache;
}
namespace vemo::pool {
class WorkPool;
}

namespace vemo::component {

// The cache and the pool must outlive the backend; the backend drops its tiles from the cache
// when it goes.
std::unique_ptr<RasterBackend> NewTiledBackend(std::unique_ptr<TileSource> source, tiles::TileCache& cache,
                                               pool::WorkPool& pool);

}  // namespace vemo::component
