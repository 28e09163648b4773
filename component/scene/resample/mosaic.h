// The decoded tiles of one level that a view reads, side by side as they lie in the level.
#pragma once

#include "scene/tiles/tile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::resample {

// Tile (column c, row r) spans level pixels [xEdges[c], xEdges[c + 1]) x [yEdges[r], yEdges[r + 1])
// and is tiles[r * (xEdges.size() - 1) + c], a tile of exactly that size. Every tile has
// `channels` samples of `sampleBytes` per pixel.
struct Mosaic {
  int32_t channels = 0;
  int32_t sampleBytes = 0;
  std::vector<int32_t> xEdges;
  std::vector<int32_t> yEdges;
  std::vector<tiles::TilePtr> tiles;
};

// Level row y, columns [x0, x1), all held by the mosaic, as one run of samples: a pointer into
// the tile when one tile holds the run, else into `scratch`, where the run was copied.
const std::byte* RowRun(const Mosaic& mosaic, int32_t y, int32_t x0, int32_t x1, std::byte* scratch);

// Copies that run to `out`.
void CopyRowRun(const Mosaic& mosaic, int32_t y, int32_t x0, int32_t x1, std::byte* out);

// Copies the runs of level rows ys[0] .. ys[count - 1], all in one row of the mosaic's tiles, to
// out + k * outStride for ys[k], a tile at a time: each tile's rows are read in order as one
// stream, not interleaved with its neighbours', which keeps the memory's prefetching ahead
// when many threads copy at once.
void CopyRowRuns(const Mosaic& mosaic, const int32_t* ys, int32_t count, int32_t x0, int32_t x1, std::byte* out,
                 std::ptrdiff_t outStride);

}  // namespace vemo::resample
