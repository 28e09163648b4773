#include "tile_grid.h"

#include <algorithm>

namespace vemo::tiles {

std::vector<int32_t> UniformEdges(int32_t size, int32_t step) {
  std::vector<int32_t> edges;
  for (int64_t v = 0; v < size; v += step) edges.push_back(static_cast<int32_t>(v));
  edges.push_back(size);
  return edges;
}

TileGrid UniformGrid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) {
  return TileGrid{width, height, UniformEdges(width, tileWidth), UniformEdges(height, tileHeight)};
}

int32_t TileAt(const std::vector<int32_t>& edges, int32_t v) {
  return static_cast<int32_t>(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) - 1;
}

}  // namespace vemo::tiles
