#include "tile.h"

#include "tile_memory.h"

#include <cstring>
#include <new>

namespace vemo::tiles {

void PixelRelease::operator()(std::byte* pixels) const noexcept { GivePixels(pixels, bytes); }

std::shared_ptr<Tile> NewTile(int32_t width, int32_t height, int32_t channels, int32_t sampleBytes) {
  if (width <= 0 || height <= 0 || channels <= 0 || (sampleBytes != 1 && sampleBytes != 2)) return nullptr;
  auto tile = std::shared_ptr<Tile>(new (std::nothrow) Tile);
  if (!tile) return nullptr;
  tile->width = width;
  tile->height = height;
  tile->channels = channels;
  tile->sampleBytes = sampleBytes;
  tile->pixels = std::unique_ptr<std::byte[], PixelRelease>(TakePixels(tile->Bytes()), PixelRelease{tile->Bytes()});
  if (!tile->pixels) return nullptr;
  return tile;
}

void CopyPixels(const Tile& from, int32_t fromX, int32_t fromY, Tile* to, int32_t toX, int32_t toY, int32_t width,
                int32_t height) {
  const std::ptrdiff_t pixelBytes = std::ptrdiff_t{from.channels} * from.sampleBytes;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(to->pixels.get() + (toY + y) * to->RowBytes() + toX * pixelBytes,
                from.Row(fromY + y) + fromX * pixelBytes, static_cast<std::size_t>(width * pixelBytes));
  }
}

TilePtr CropTile(const Tile& from, int32_t x, int32_t y, int32_t width, int32_t height) {
  std::shared_ptr<Tile> tile = NewTile(width, height, from.channels, from.sampleBytes);
  if (!tile) return nullptr;
  CopyPixels(from, x, y, tile.get(), 0, 0, width, height);
  tile->partial = from.partial;
  return tile;
}

}  // namespace vemo::tiles
