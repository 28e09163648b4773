#include "scene/tile_source.h"

#include "core/reason.h"

#include <algorithm>
#include <cstring>

namespace vemo::component {

tiles::TilePtr TileSource::DecodeArea(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                                      int32_t threads) {
  std::shared_ptr<tiles::Tile> out = tiles::NewTile(area.x1 - area.x0, area.y1 - area.y0, bandCount, SampleBytes());
  if (!out) {
    Fail("out of memory for an area of %d x %d pixels", area.x1 - area.x0, area.y1 - area.y0);
    return nullptr;
  }
  const tiles::TileGrid& grid = Grid(level);
  const std::ptrdiff_t pixelBytes = std::ptrdiff_t{bandCount} * SampleBytes();
  const int32_t c0 = tiles::TileAt(grid.xEdges, area.x0), c1 = tiles::TileAt(grid.xEdges, area.x1 - 1) + 1;
  const int32_t r0 = tiles::TileAt(grid.yEdges, area.y0), r1 = tiles::TileAt(grid.yEdges, area.y1 - 1) + 1;
  for (int32_t r = r0; r < r1; ++r) {
    for (int32_t c = c0; c < c1; ++c) {
      const tiles::TilePtr tile = DecodeTile(level, c, r, bands, bandCount, threads);
      if (!tile) return nullptr;
      const int32_t tx = grid.xEdges[static_cast<size_t>(c)], ty = grid.yEdges[static_cast<size_t>(r)];
      const int32_t x0 = std::max(area.x0, tx), x1 = std::min(area.x1, tx + tile->width);
      const int32_t y0 = std::max(area.y0, ty), y1 = std::min(area.y1, ty + tile->height);
      for (int32_t y = y0; y < y1; ++y) {
        std::memcpy(out->pixels.get() + (y - area.y0) * out->RowBytes() + (x0 - area.x0) * pixelBytes,
                    tile->Row(y - ty) + (x0 - tx) * pixelBytes, static_cast<size_t>((x1 - x0) * pixelBytes));
      }
    }
  }
  return out;
}

}  // namespace vemo::component
