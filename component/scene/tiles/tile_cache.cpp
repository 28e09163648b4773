#include "tile_cache.h"

#include <algorithm>
#include <future>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace vemo::tiles {

namespace {

// What a decode gave, for the callers that waited on it.
struct Decoded {
  TilePtr tile;
  std::string why;
};

}  // namespace

struct TileCache::Shard {
  // A kept tile has `tile` set and a place in the recency list; a tile being decoded has only
  // the future its waiters wait on.
  struct Entry {
    TilePtr tile;
    std::shared_future<Decoded> pending;
    std::list<const TileKey*>::iterator recency;
  };

  mutable std::mutex lock;
  std::unordered_map<TileKey, Entry, TileKeyHash> entries;
  std::list<const TileKey*> recency;   // most recently used first; keys live in `entries`
  std::size_t bytes = 0;
  std::size_t bound = 0;
  std::size_t lent = 0;   // counted against the bound besides the kept tiles

  std::size_t Room() const { return bound - std::min(bound, lent); }

  void Keep(const TileKey& key, TilePtr tile) {
    const std::size_t size = tile->Bytes();
    if (size > Room()) {
      entries.erase(key);
      return;
    }
    auto it = entries.find(key);
    it->second.tile = std::move(tile);
    it->second.pending = {};
    recency.push_front(&it->first);
    it->second.recency = recency.begin();
    bytes += size;
    Trim();
  }

  void Trim() {
    while (bytes > Room() && !recency.empty()) Drop(*recency.back());
  }

  void Drop(const TileKey& key) {
    auto it = entries.find(key);
    bytes -= it->second.tile->Bytes();
    recency.erase(it->second.recency);
    entries.erase(it);
  }
};

TileCache::TileCache(std::size_t byteBound, int32_t shardCount) : bound_(byteBound) {
  const int32_t count = shardCount < 1 ? 1 : shardCount;
  for (int32_t i = 0; i < count; ++i) {
    shards_.push_back(std::make_unique<Shard>());
    shards_.back()->bound = byteBound / static_cast<std::size_t>(count);
  }
}

TileCache::~TileCache() = default;

TileCache::Shard& TileCache::ShardOf(const TileKey& key) const {
  return *shards_[TileKeyHash{}(key) % shards_.size()];
}

TilePtr TileCache::GetOrDecode(const TileKey& key, const Decoder& decode) {
  std::string why;
  return GetOrDecode(key, [&](std::string*) { return decode(); }, &why);
}

TilePtr TileCache::GetOrDecode(const TileKey& key, const ExplainingDecoder& decode, std::string* why) {
  if (bound_ == 0) return decode(why);
  Shard& shard = ShardOf(key);
  std::promise<Decoded> result;
  {
    std::unique_lock<std::mutex> hold(shard.lock);
    auto [it, inserted] = shard.entries.try_emplace(key);
    if (!inserted) {
      Shard::Entry& entry = it->second;
      if (entry.tile) {
        shard.recency.splice(shard.recency.begin(), shard.recency, entry.recency);
        return entry.tile;
      }
      std::shared_future<Decoded> pending = entry.pending;
      hold.unlock();
      const Decoded& decoded = pending.get();
      if (!decoded.tile || decoded.tile->partial) *why = decoded.why;
      return decoded.tile;
    }
    it->second.pending = result.get_future().share();
  }
  TilePtr tile = decode(why);
  const bool keep = tile && !tile->partial;
  {
    std::lock_guard<std::mutex> hold(shard.lock);
    if (keep) {
      shard.Keep(key, tile);
    } else {
      shard.entries.erase(key);
    }
  }
  // The waiters are released whatever memory is left; short of it, they learn no `why`.
  std::string told;
  try {
    if (!keep) told = *why;
  } catch (const std::bad_alloc&) {
    told.clear();
  }
  result.set_value(Decoded{tile, std::move(told)});
  return tile;
}

void TileCache::Put(const TileKey& key, TilePtr tile) {
  if (bound_ == 0 || !tile || tile->partial) return;
  Shard& shard = ShardOf(key);
  const std::lock_guard<std::mutex> hold(shard.lock);
  if (shard.entries.try_emplace(key).second) shard.Keep(key, std::move(tile));
}

TilePtr TileCache::Find(const TileKey& key) {
  if (bound_ == 0) return nullptr;
  Shard& shard = ShardOf(key);
  const std::lock_guard<std::mutex> hold(shard.lock);
  const auto it = shard.entries.find(key);
  if (it == shard.entries.end() || !it->second.tile) return nullptr;
  shard.recency.splice(shard.recency.begin(), shard.recency, it->second.recency);
  return it->second.tile;
}

void TileCache::EraseSource(uint64_t source) {
  for (auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    for (auto it = shard->recency.begin(); it != shard->recency.end();) {
      const TileKey* key = *it++;
      if (key->source == source) shard->Drop(*key);
    }
  }
}

void TileCache::Lend(std::size_t bytes) {
  const std::size_t share = (bytes + shards_.size() - 1) / shards_.size();
  for (auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    shard->lent += share;
    shard->Trim();
  }
}

void TileCache::GiveBack(std::size_t bytes) {
  const std::size_t share = (bytes + shards_.size() - 1) / shards_.size();
  for (auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    shard->lent -= std::min(shard->lent, share);
  }
}

std::size_t TileCache::Bytes() const {
  std::size_t total = 0;
  for (const auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    total += shard->bytes;
  }
  return total;
}

}  // namespace vemo::tiles
