// Reduced levels that a file lacks, made on demand. Below the smallest stored level of a source
// whose levels are not JPEG 2000 reductions, halvings are added until the larger side is at most
// kVirtualFloor * 2, so that a zoomed-out view reads a small level instead of every tile of a
// large one. A virtual tile is the box average (a power-of-two box, exact integer rounding) of
// the smallest stored level's pixels under it, read through the source's DecodeArea in bands of
// rows of at most kVirtualBandBytes that are read, reduced and dropped one after another; so a
// tile costs one pass over its source rows and no more than one band at a time. Virtual tiles go
// to the tile cache like decoded ones (evicted and rebuilt alike), and their pixels do not
// depend on what the cache holds.
#pragma once

#include "core/raster_backend.h"
#include "scene/tile_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vemo::component {

inline constexpr int32_t kVirtualFloor = 256;
inline constexpr std::size_t kVirtualBandBytes = std::size_t{4} << 20;

// The levels added below `smallest`: each the one before halved, rounded up.
std::vector<LevelSize> VirtualLevelSizes(LevelSize smallest);

// The source with its virtual levels after its stored ones, or the source itself when it needs
// none (its levels reach the floor, or they are JPEG 2000 reductions). Thread safety and failure
// as for any TileSource: a virtual tile fails when a band under it does not read.
std::unique_ptr<TileSource> WithVirtualLevels(std::unique_ptr<TileSource> source);

}  // namespace vemo::component
