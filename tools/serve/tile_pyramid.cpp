#include "tile_pyramid.h"

#include <algorithm>
#include <climits>

namespace vemo_serve {

namespace {

int64_t CeilShift(int64_t value, int shift) { return (value + (int64_t{1} << shift) - 1) >> shift; }

int64_t CeilDiv(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

// The smallest n with 2^n >= value.
int CeilLog2(int64_t value) {
  int n = 0;
  while ((int64_t{1} << n) < value) ++n;
  return n;
}

bool FitsInt(int64_t v) { return v >= 0 && v <= INT_MAX; }

// The view of level pixels [x0, x1) x [y0, y1) on a level `shift` halvings below full size.
std::optional<TileView> ViewOf(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int shift) {
  const int64_t x = x0 << shift, y = y0 << shift;
  const int64_t width = (x1 - x0) << shift, height = (y1 - y0) << shift;
  if (!FitsInt(x) || !FitsInt(y) || !FitsInt(width) || !FitsInt(height)) return std::nullopt;
  return TileView{static_cast<int>(x),     static_cast<int>(y),      static_cast<int>(width), static_cast<int>(height),
                  -shift,                  static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

int DeepZoomMaxLevel(Size image) { return CeilLog2(std::max(image.width, image.height)); }

Size DeepZoomLevelSize(Size image, int level) {
  const int shift = DeepZoomMaxLevel(image) - level;
  return {CeilShift(image.width, shift), CeilShift(image.height, shift)};
}

Size DeepZoomTileCount(Size image, const DeepZoomGrid& grid, int level) {
  const Size size = DeepZoomLevelSize(image, level);
  return {CeilDiv(size.width, grid.tileSize), CeilDiv(size.height, grid.tileSize)};
}

std::optional<TileView> DeepZoomTile(Size image, const DeepZoomGrid& grid, int level, int64_t column, int64_t row) {
  if (level < 0 || level > DeepZoomMaxLevel(image)) return std::nullopt;
  const Size count = DeepZoomTileCount(image, grid, level);
  if (column < 0 || row < 0 || column >= count.width || row >= count.height) return std::nullopt;
  const Size size = DeepZoomLevelSize(image, level);
  const int64_t t = grid.tileSize;
  const int64_t x0 = column * t - (column > 0 ? grid.overlap : 0);
  const int64_t y0 = row * t - (row > 0 ? grid.overlap : 0);
  const int64_t x1 = std::min(size.width, (column + 1) * t + grid.overlap);
  const int64_t y1 = std::min(size.height, (row + 1) * t + grid.overlap);
  return ViewOf(x0, y0, x1, y1, DeepZoomMaxLevel(image) - level);
}

int XyzMaxZoom(Size image, int tileSize) { return CeilLog2(CeilDiv(std::max(image.width, image.height), tileSize)); }

Size XyzTileCount(Size image, int tileSize, int zoom) {
  const int shift = XyzMaxZoom(image, tileSize) - zoom;
  return {CeilDiv(CeilShift(image.width, shift), tileSize), CeilDiv(CeilShift(image.height, shift), tileSize)};
}

std::optional<TileView> XyzTile(Size image, int tileSize, int zoom, int64_t x, int64_t y) {
  if (zoom < 0 || zoom > XyzMaxZoom(image, tileSize)) return std::nullopt;
  const Size count = XyzTileCount(image, tileSize, zoom);
  if (x < 0 || y < 0 || x >= count.width || y >= count.height) return std::nullopt;
  return ViewOf(x * tileSize, y * tileSize, (x + 1) * tileSize, (y + 1) * tileSize, XyzMaxZoom(image, tileSize) - zoom);
}

}  // namespace vemo_serve
