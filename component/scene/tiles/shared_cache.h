// The one tile cache of the process, shared by every source of every handle.
#pragma once

#include "tile_cache.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vemo::tiles {

inline constexpr std::size_t kDefaultCacheMiB = 256;

// The bound in bytes from the value of VEMO_CACHE_MB (whole MiB; 0 turns the cache off), the
// default when it is unset, nothing when it is not a plain number.
std::optional<std::size_t> ParseCacheMiB(const char* value);

// The bound the shared cache takes: VEMO_CACHE_MB's, or the default when that is unusable.
std::size_t ConfiguredCacheBytes();

// The bound of its drawn tiles (tile_cache.h): VEMO_CACHE_DRAWN_MB's when that is a plain number,
// else none of their own.
std::size_t ConfiguredDrawnBytes();

// Built on first use, with the bounds read from VEMO_CACHE_MB and VEMO_CACHE_DRAWN_MB then.
TileCache& SharedTileCache();

// A number that names one source in tile keys; distinct for every call in a process.
uint64_t NewSourceId();

}  // namespace vemo::tiles
