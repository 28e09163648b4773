#include "tile.h"

#include <new>

namespace vemo::tiles {

std::shared_ptr<Tile> NewTile(int32_t width, int32_t height, int32_t channels, int32_t sampleBytes) {
  if (width <= 0 || height <= 0 || channels <= 0 || (sampleBytes != 1 && sampleBytes != 2)) return nullptr;
  auto tile = std::shared_ptr<Tile>(new (std::nothrow) Tile);
  if (!tile) return nullptr;
  tile->width = width;
  tile->height = height;
  tile->channels = channels;
  tile->sampleBytes = sampleBytes;
  tile->pixels.reset(new (std::nothrow) std::byte[tile->Bytes()]);
  if (!tile->pixels) return nullptr;
  return tile;
}

}  // namespace vemo::tiles
