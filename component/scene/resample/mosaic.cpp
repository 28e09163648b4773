#include "mosaic.h"

#include "scene/tiles/tile_grid.h"

#include <algorithm>
#include <cstring>

namespace vemo::resample {
namespace {

const tiles::Tile& TileOf(const Mosaic& mosaic, int32_t row, int32_t column) {
  const auto columns = mosaic.xEdges.size() - 1;
  return *mosaic.tiles[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)];
}

}  // namespace

void CopyRowRun(const Mosaic& mosaic, int32_t y, int32_t x0, int32_t x1, std::byte* out) {
  const int32_t row = tiles::TileAt(mosaic.yEdges, y);
  const std::ptrdiff_t pixelBytes = std::ptrdiff_t{mosaic.channels} * mosaic.sampleBytes;
  for (int32_t column = tiles::TileAt(mosaic.xEdges, x0); x0 < x1; ++column) {
    const int32_t left = mosaic.xEdges[static_cast<std::size_t>(column)];
    const int32_t end = std::min(x1, mosaic.xEdges[static_cast<std::size_t>(column) + 1]);
    const tiles::Tile& tile = TileOf(mosaic, row, column);
    const std::ptrdiff_t bytes = (end - x0) * pixelBytes;
    std::memcpy(out, tile.Row(y - mosaic.yEdges[static_cast<std::size_t>(row)]) + (x0 - left) * pixelBytes,
                static_cast<std::size_t>(bytes));
    out += bytes;
    x0 = end;
  }
}

const std::byte* RowRun(const Mosaic& mosaic, int32_t y, int32_t x0, int32_t x1, std::byte* scratch) {
  const int32_t column = tiles::TileAt(mosaic.xEdges, x0);
  if (x1 <= mosaic.xEdges[static_cast<std::size_t>(column) + 1]) {
    const int32_t row = tiles::TileAt(mosaic.yEdges, y);
    const std::ptrdiff_t pixelBytes = std::ptrdiff_t{mosaic.channels} * mosaic.sampleBytes;
    return TileOf(mosaic, row, column).Row(y - mosaic.yEdges[static_cast<std::size_t>(row)]) +
           (x0 - mosaic.xEdges[static_cast<std::size_t>(column)]) * pixelBytes;
  }
  CopyRowRun(mosaic, y, x0, x1, scratch);
  return scratch;
}

}  // namespace vemo::resample
