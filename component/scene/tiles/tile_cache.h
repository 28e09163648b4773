// A bounded cache of decoded tiles, least recently used out first, safe under many threads.
//
// The key space is split over shards, each with its own lock and its own share of the byte
// bound; no lock is held while a tile decodes. Two threads that need the same absent tile decode
// it once: the first decodes, the others wait for its result. A failed decode (a null tile) and a
// tile decoded only in part (Tile::partial) reach the waiters as they are but are never kept: the
// next request decodes the tile again, so a failure that passes (a read error, a file still being
// written) heals at the next view, and a damaged tile costs one failed decode per view that needs
// it. Tiles are shared pointers, so eviction never frees a tile that a reader still holds. A bound
// of 0 keeps nothing: every request decodes.
//
// A kept tile is drawn once views have read every one of its pixels (NoteDrawn, coverage.h). Drawn
// tiles have a bound of their own within the whole, and under pressure go before the tiles still
// being drawn, least recently used first in each set. A server that sends each tile once thus
// keeps a file tile until the last of the tiles that straddle it has been read, then recycles its
// memory (tile_memory.h) instead of faulting in fresh pages for the next. Without a drawn bound
// below the whole, nothing is noted and the cache is one plain LRU: a viewer that pans back
// wants the tiles it has seen all of as much as the others.
#pragma once

#include "coverage.h"
#include "tile.h"
#include "tile_key.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vemo::tiles {

class TileCache {
 public:
  // Gives the tile, or null when it cannot be decoded. May throw nothing.
  using Decoder = std::function<TilePtr()>;
  // The same, telling in `why` what went wrong when the tile is null or only partial.
  using ExplainingDecoder = std::function<TilePtr(std::string* why)>;

  // `drawnBound` at or above `byteBound`: no bound of its own.
  TileCache(std::size_t byteBound, int32_t shardCount, std::size_t drawnBound = SIZE_MAX);
  ~TileCache();
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  // The cached tile, or the decoder's result once it has run (here or on another thread).
  TilePtr GetOrDecode(const TileKey& key, const Decoder& decode);
  // The same, with the decoder's `why` for a null or partial tile, here or from the thread that
  // decoded it; `why` is left alone for a whole tile. May throw std::bad_alloc copying `why`.
  TilePtr GetOrDecode(const TileKey& key, const ExplainingDecoder& decode, std::string* why);

  // Keeps a whole tile decoded outside GetOrDecode (with others, in one call), unless the key is
  // kept or being decoded already. May throw std::bad_alloc.
  void Put(const TileKey& key, TilePtr tile);

  // The kept tile, counted as used, or null when it is absent or still decoding.
  TilePtr Find(const TileKey& key);

  // Notes that a view has read `box` of a kept tile (in the tile's pixels); nothing when the tile
  // is not kept or drawn tiles have no bound of their own.
  void NoteDrawn(const TileKey& key, const PixelBox& box);

  // Drops every kept tile of one source (tiles still decoding are left to finish).
  void EraseSource(uint64_t source);

  // Counts `bytes` of memory used elsewhere (a codec's work in flight) against the bound until
  // they are given back, dropping kept tiles to make room now; give back exactly what was lent.
  void Lend(std::size_t bytes);
  void GiveBack(std::size_t bytes);

  std::size_t Bytes() const;
  // The kept tiles that are drawn.
  std::size_t DrawnBytes() const;
  std::size_t Bound() const { return bound_; }
  // Whether NoteDrawn is heeded: drawn tiles have a bound of their own.
  bool TracksDrawn() const { return tracksDrawn_; }

 private:
  struct Shard;
  Shard& ShardOf(const TileKey& key) const;
  // One count summed over the shards.
  std::size_t Total(std::size_t Shard::*field) const;

  std::size_t bound_;
  bool tracksDrawn_;   // a drawn bound below the whole (0 keeps nothing, so it is never below)
  std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace vemo::tiles
