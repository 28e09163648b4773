// A decoded tile: one rectangle of a pyramid level's tile grid, its samples interleaved by pixel in
// the order of the band list it was decoded for, 1 or 2 bytes each. Immutable once shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemo::tiles {

// Gives a tile's pixel memory back for reuse (tile_memory.h) when the tile goes.
struct PixelRelease {
  std::size_t bytes = 0;
  void operator()(std::byte* pixels) const noexcept;
};

struct Tile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t sampleBytes = 0;
  // Some of its pixels did not decode and are background: shown, but never kept in the cache,
  // so that the next view tries the data again.
  bool partial = false;
  std::unique_ptr<std::byte[], PixelRelease> pixels;

  std::ptrdiff_t RowBytes() const { return std::ptrdiff_t{width} * channels * sampleBytes; }
  std::size_t Bytes() const { return static_cast<std::size_t>(RowBytes()) * static_cast<std::size_t>(height); }
  const std::byte* Row(int32_t y) const { return pixels.get() + y * RowBytes(); }
};

using TilePtr = std::shared_ptr<const Tile>;

// A tile with uninitialised pixels (a dropped tile's, when one of its size is kept), or null when
// memory is short.
std::shared_ptr<Tile> NewTile(int32_t width, int32_t height, int32_t channels, int32_t sampleBytes);

// Copies `width` x `height` pixels from (fromX, fromY) of `from` to (toX, toY) of `to`, a tile of
// the same channels and sample bytes; both rectangles lie inside their tiles.
void CopyPixels(const Tile& from, int32_t fromX, int32_t fromY, Tile* to, int32_t toX, int32_t toY, int32_t width,
                int32_t height);

// The part of `from` at (x, y), `width` x `height`, as a tile of its own (partial when `from` is),
// or null when memory is short.
TilePtr CropTile(const Tile& from, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace vemo::tiles
