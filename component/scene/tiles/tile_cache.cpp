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
  using Recency = std::list<const TileKey*>;   // most recently used first; keys live in `entries`

  // A kept tile has `tile` set and a place in one of the recency lists; a tile being decoded has
  // only the future its waiters wait on.
  struct Entry {
    TilePtr tile;
    std::shared_future<Decoded> pending;
    Recency::iterator recency;
    Coverage coverage;
    bool drawn = false;
  };

  mutable std::mutex lock;
  std::unordered_map<TileKey, Entry, TileKeyHash> entries;
  Recency undrawn;
  Recency drawn;
  std::size_t bytes = 0;
  std::size_t drawnBytes = 0;
  std::size_t bound = 0;
  std::size_t drawnBound = 0;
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
    undrawn.push_front(&it->first);
    it->second.recency = undrawn.begin();
    bytes += size;
    Trim();
  }

  void Touch(Entry& entry) {
    Recency& list = entry.drawn ? drawn : undrawn;
    list.splice(list.begin(), list, entry.recency);
  }

  void Draw(Entry& entry, const PixelBox& box) {
    if (entry.drawn || !entry.coverage.Add(box, entry.tile->width, entry.tile->height)) return;
    entry.drawn = true;
    drawn.splice(drawn.begin(), undrawn, entry.recency);
    drawnBytes += entry.tile->Bytes();
    Trim();
  }

  void Trim() {
    while (drawnBytes > drawnBound) Drop(*drawn.back());
    while (bytes > Room() && !(drawn.empty() && undrawn.empty())) Drop(drawn.empty() ? *undrawn.back() : *drawn.back());
  }

  void Drop(const TileKey& key) {
    auto it = entries.find(key);
    const std::size_t size = it->second.tile->Bytes();
    bytes -= size;
    if (it->second.drawn) {
      drawnBytes -= size;
      drawn.erase(it->second.recency);
    } else {
      undrawn.erase(it->second.recency);
    }
    entries.erase(it);
  }
};

TileCache::TileCache(std::size_t byteBound, int32_t shardCount, std::size_t drawnBound)
    : bound_(byteBound), tracksDrawn_(drawnBound < byteBound) {
  const int32_t count = shardCount < 1 ? 1 : shardCount;
  for (int32_t i = 0; i < count; ++i) {
    shards_.push_back(std::make_unique<Shard>());
    shards_.back()->bound = byteBound / static_cast<std::size_t>(count);
    shards_.back()->drawnBound = std::min(byteBound, drawnBound) / static_cast<std::size_t>(count);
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
        shard.Touch(entry);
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
  shard.Touch(it->second);
  return it->second.tile;
}

void TileCache::NoteDrawn(const TileKey& key, const PixelBox& box) {
  if (!tracksDrawn_) return;
  Shard& shard = ShardOf(key);
  const std::lock_guard<std::mutex> hold(shard.lock);
  const auto it = shard.entries.find(key);
  if (it != shard.entries.end() && it->second.tile) shard.Draw(it->second, box);
}

void TileCache::EraseSource(uint64_t source) {
  for (auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    for (Shard::Recency* list : {&shard->undrawn, &shard->drawn}) {
      for (auto it = list->begin(); it != list->end();) {
        const TileKey* key = *it++;
        if (key->source == source) shard->Drop(*key);
      }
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

std::size_t TileCache::Total(std::size_t Shard::*field) const {
  std::size_t total = 0;
  for (const auto& shard : shards_) {
    std::lock_guard<std::mutex> hold(shard->lock);
    total += (*shard).*field;
  }
  return total;
}

std::size_t TileCache::Bytes() const { return Total(&Shard::bytes); }

std::size_t TileCache::DrawnBytes() const { return Total(&Shard::drawnBytes); }

}  // namespace vemo::tiles
