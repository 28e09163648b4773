#include "shared_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vemo::tiles {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// Shards of at least this size, so that a shard holds many tiles of any common size.
constexpr std::size_t kMinShardBytes = 16 * kMiB;
constexpr int32_t kMaxShards = 16;

}  // namespace

std::optional<std::size_t> ParseCacheMiB(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultCacheMiB * kMiB;
  if (std::strspn(value, "0123456789") != std::strlen(value) || std::strlen(value) > 9) return std::nullopt;
  return static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) * kMiB;
}

std::size_t ConfiguredCacheBytes() {
  return ParseCacheMiB(std::getenv("VEMO_CACHE_MB")).value_or(kDefaultCacheMiB * kMiB);
}

std::size_t ConfiguredDrawnBytes() {
  const char* value = std::getenv("VEMO_CACHE_DRAWN_MB");
  if (value == nullptr || *value == '\0') return SIZE_MAX;
  return ParseCacheMiB(value).value_or(SIZE_MAX);
}

TileCache& SharedTileCache() {
  static TileCache cache = [] {
    const std::size_t bound = ConfiguredCacheBytes();
    const auto shards = static_cast<int32_t>(std::clamp<std::size_t>(bound / kMinShardBytes, 1, kMaxShards));
    return TileCache(bound, shards, ConfiguredDrawnBytes());
  }();
  return cache;
}

uint64_t NewSourceId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vemo::tiles
