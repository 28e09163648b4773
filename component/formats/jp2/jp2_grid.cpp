#include "jp2_grid.h"

#include <algorithm>

namespace vemo::jp2 {
namespace {

int64_t CeilShift(int64_t v, int32_t shift) { return (v + (int64_t{1} << shift) - 1) >> shift; }

bool SplitsTiles(int32_t tileSize, int32_t reduction) {
  return std::max<int64_t>(1, tileSize >> std::min(reduction, 31)) > 2 * kTileTarget;
}

// Tile edges along one axis, in image coordinates.
std::vector<int32_t> AxisEdges(int32_t origin, int32_t size, int32_t tileOrigin, int32_t tileSize, int32_t reduction) {
  // A codestream may declare up to 32 reductions; no 32-bit tile side survives 31 halvings.
  const int64_t reducedTile = std::max<int64_t>(1, tileSize >> std::min(reduction, 31));
  const int64_t group = std::max<int64_t>(1, kGroupTarget / reducedTile);
  const int64_t split = int64_t{kTileTarget} << reduction;
  const bool splitTiles = SplitsTiles(tileSize, reduction);
  std::vector<int32_t> edges;
  // Tile k covers reference grid [tileOrigin + k * tileSize, ... + tileSize) clipped to the image.
  const int64_t firstTile = (int64_t{origin} - tileOrigin) / tileSize;
  for (int64_t k = firstTile;; k += splitTiles ? 1 : group) {
    const int64_t start = std::max<int64_t>(tileOrigin + k * tileSize, origin) - origin;
    if (start >= size) break;
    edges.push_back(static_cast<int32_t>(start));
    if (!splitTiles) continue;
    const int64_t end = std::min<int64_t>(tileOrigin + (k + 1) * tileSize - origin, size);
    for (int64_t v = start + split; v < end; v += split) edges.push_back(static_cast<int32_t>(v));
  }
  edges.push_back(size);
  return edges;
}

// The edges at the reduction; image edges that meet a neighbour there are dropped (a tile
// holds at least one pixel at every reduction).
std::vector<int32_t> ReduceEdges(int32_t origin, std::vector<int32_t>* edges, int32_t reduction) {
  std::vector<int32_t> kept, reduced;
  for (int32_t e : *edges) {
    const int32_t r = Reduce(origin, e, reduction);
    if (!reduced.empty() && reduced.back() == r) continue;
    kept.push_back(e);
    reduced.push_back(r);
  }
  kept.back() = edges->back();
  *edges = std::move(kept);
  return reduced;
}

}  // namespace

int32_t Reduce(int32_t origin, int32_t v, int32_t reduction) {
  return static_cast<int32_t>(CeilShift(int64_t{origin} + v, reduction) - CeilShift(origin, reduction));
}

Jp2Area CodestreamTileArea(const Jp2Layout& layout, int32_t t) {
  const int64_t column = t % layout.tilesAcross, row = t / layout.tilesAcross;
  const auto clip = [](int64_t v, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size)); };
  const int64_t x = layout.tileOriginX + column * layout.tileWidth - layout.originX;
  const int64_t y = layout.tileOriginY + row * layout.tileHeight - layout.originY;
  return {clip(x, layout.width), clip(y, layout.height), clip(x + layout.tileWidth, layout.width),
          clip(y + layout.tileHeight, layout.height)};
}

Jp2Grid GridAt(const Jp2Layout& layout, int32_t reduction) {
  Jp2Grid grid;
  grid.xImage = AxisEdges(layout.originX, layout.width, layout.tileOriginX, layout.tileWidth, reduction);
  grid.yImage = AxisEdges(layout.originY, layout.height, layout.tileOriginY, layout.tileHeight, reduction);
  grid.reduced.xEdges = ReduceEdges(layout.originX, &grid.xImage, reduction);
  grid.reduced.yEdges = ReduceEdges(layout.originY, &grid.yImage, reduction);
  grid.reduced.width = grid.reduced.xEdges.back();
  grid.reduced.height = grid.reduced.yEdges.back();
  grid.splitsTiles = SplitsTiles(layout.tileWidth, reduction) || SplitsTiles(layout.tileHeight, reduction);
  return grid;
}

}  // namespace vemo::jp2
