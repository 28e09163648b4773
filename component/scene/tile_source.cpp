#include "scene/tile_source.h"

#include "core/reason.h"

#include <algorithm>

namespace vemo::component {

tiles::TilePtr TileSource::DecodeArea(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                                      int32_t threads) {
  std::shared_ptr<tiles::Tile> out = tiles::NewTile(area.x1 - area.x0, area.y1 - area.y0, bandCount, SampleBytes());
  if (!out) {
    Fail("out of memory for an area of %d x %d pixels", area.x1 - area.x0, area.y1 - area.y0);
    return nullptr;
  }
  const tiles::TileGrid& grid = Grid(level);
  const int32_t c0 = tiles::TileAt(grid.xEdges, area.x0), c1 = tiles::TileAt(grid.xEdges, area.x1 - 1) + 1;
  const int32_t r0 = tiles::TileAt(grid.yEdges, area.y0), r1 = tiles::TileAt(grid.yEdges, area.y1 - 1) + 1;
  for (int32_t r = r0; r < r1; ++r) {
    for (int32_t c = c0; c < c1; ++c) {
      const tiles::TilePtr tile = DecodeTile(level, c, r, bands, bandCount, threads);
      if (!tile) return nullptr;
      const int32_t tx = grid.xEdges[static_cast<size_t>(c)], ty = grid.yEdges[static_cast<size_t>(r)];
      const int32_t x0 = std::max(area.x0, tx), x1 = std::min(area.x1, tx + tile->width);
      const int32_t y0 = std::max(area.y0, ty), y1 = std::min(area.y1, ty + tile->height);
      tiles::CopyPixels(*tile, x0 - tx, y0 - ty, out.get(), x0 - area.x0, y0 - area.y0, x1 - x0, y1 - y0);
    }
  }
  return out;
}

int64_t TileSource::DecodeGroup(int32_t, int32_t, int32_t) const { return -1; }

double TileSource::DecodeWork(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1) const {
  const tiles::TileGrid& grid = Grid(level);
  return static_cast<double>(grid.xEdges.at(static_cast<size_t>(c1)) - grid.xEdges.at(static_cast<size_t>(c0))) *
         (grid.yEdges.at(static_cast<size_t>(r1)) - grid.yEdges.at(static_cast<size_t>(r0)));
}

tiles::TilePtr TileSource::DecodeCells(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1,
                                       const int32_t* bands, int32_t bandCount, int32_t threads) {
  const tiles::TileGrid& grid = Grid(level);
  const PixelArea area{grid.xEdges.at(static_cast<size_t>(c0)), grid.yEdges.at(static_cast<size_t>(r0)),
                       grid.xEdges.at(static_cast<size_t>(c1)), grid.yEdges.at(static_cast<size_t>(r1))};
  return DecodeArea(level, area, bands, bandCount, threads);
}

}  // namespace vemo::component
