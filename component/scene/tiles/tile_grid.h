// How one pyramid level is cut into tiles: the level's size and the edges of its tile columns
// and rows, in the level's pixels. Column c spans [xEdges[c], xEdges[c + 1]); the first edge is 0
// and the last the level's width. Tiles may differ in size (reduced JPEG 2000 tiles do).
#pragma once

#include <cstdint>
#include <vector>

namespace vemo::tiles {

struct TileGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> xEdges;
  std::vector<int32_t> yEdges;
};

// Edges at every multiple of `step` below `size`, then `size`.
std::vector<int32_t> UniformEdges(int32_t size, int32_t step);

TileGrid UniformGrid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight);

// The tile that holds coordinate v (0 <= v < the last edge).
int32_t TileAt(const std::vector<int32_t>& edges, int32_t v);

}  // namespace vemo::tiles
