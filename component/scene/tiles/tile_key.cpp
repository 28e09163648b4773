#include "tile_key.h"

#include <functional>

namespace vemo::tiles {

std::string LayoutKey(const int32_t* bands, int32_t bandCount, int32_t sampleBytes) {
  std::string key;
  key.reserve(static_cast<std::size_t>(bandCount) * 4 + 1);
  key.push_back(static_cast<char>(sampleBytes));
  for (int32_t i = 0; i < bandCount; ++i) {
    const auto b = static_cast<uint32_t>(bands[i]);
    for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>((b >> shift) & 0xFF));
  }
  return key;
}

std::size_t TileKeyHash::operator()(const TileKey& key) const {
  // Splitmix-style mixing, so neighbouring tiles spread over the cache's shards.
  uint64_t h = key.source * 0x9E3779B97F4A7C15ull;
  for (uint64_t part : {static_cast<uint64_t>(static_cast<uint32_t>(key.level)),
                        static_cast<uint64_t>(static_cast<uint32_t>(key.column)),
                        static_cast<uint64_t>(static_cast<uint32_t>(key.row)),
                        static_cast<uint64_t>(std::hash<std::string>{}(key.layout))}) {
    h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace vemo::tiles
