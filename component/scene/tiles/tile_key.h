// What names a decoded tile in the cache: its source, its level, its tile in the level's grid
// and the sample layout it was decoded into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemo::tiles {

struct TileKey {
  uint64_t source = 0;     // from NewSourceId; never reused within a process
  int32_t level = 0;       // pyramid level or resolution reduction
  int32_t column = 0;
  int32_t row = 0;
  std::string layout;      // band list and sample type, see LayoutKey

  bool operator==(const TileKey&) const = default;
};

// The band list (0-based image bands, in output order) and sample bytes as one compact string.
std::string LayoutKey(const int32_t* bands, int32_t bandCount, int32_t sampleBytes);

struct TileKeyHash {
  std::size_t operator()(const TileKey& key) const;
};

}  // namespace vemo::tiles
