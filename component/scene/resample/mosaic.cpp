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

void CopyRowRuns(const Mosaic& mosaic, const int32_t* ys, int32_t count, int32_t x0, int32_t x1, std::byte* out,
                 std::ptrdiff_t outStride) {
  if (count <= 0) return;
  const int32_t row = tiles::TileAt(mosaic.yEdges, ys[0]);
  const int32_t top = mosaic.yEdges[static_cast<std::size_t>(row)];
  const std::ptrdiff_t pixelBytes = std::ptrdiff_t{mosaic.channels} * mosaic.sampleBytes;
  for (int32_t column = tiles::TileAt(mosaic.xEdges, x0); x0 < x1; ++column) {
    const int32_t left = mosaic.xEdges[static_cast<std::size_t>(column)];
    const int32_t end = std::min(x1, mosaic.xEdges[static_cast<std::size_t>(column) + 1]);
    const tiles::Tile& tile = TileOf(mosaic, row, column);
    const auto bytes = static_cast<std::size_t>((end - x0) * pixelBytes);
    const std::ptrdiff_t from = (x0 - left) * pixelBytes;
    for (int32_t k = 0; k < count; ++k) std::memcpy(out + k * outStride, tile.Row(ys[k] - top) + from, bytes);
    out += bytes;
    x0 = end;
  }
}

void CopyRowRun(const Mosaic& mosaic, int32_t y, int32_t x0, int32_t x1, std::byte* out) {
  CopyRowRuns(mosaic, &y, 1, x0, x1, out, 0);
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
