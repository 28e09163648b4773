// The geometry of the two static tile layouts: Deep Zoom (levels 0..max, level `max` at full size,
// each level below it half the one above rounded up, tiles overlapping their neighbours) and XYZ
// (zoom 0 fits the image in one tile, each zoom doubles it, every tile full-sized). A tile is
// answered by one GetBitmap; TileView holds that call's arguments.
#pragma once

#include <cstdint>
#include <optional>

namespace vemo_serve {

struct Size {
  int64_t width;
  int64_t height;
};

// One GetBitmap call: the rectangle in full-resolution pixels, the zoom level, and the pixels of
// the result that form the tile (the bitmap is floor(width * m) x floor(height * m)).
struct TileView {
  int x;
  int y;
  int width;
  int height;
  int level;
  int pixelWidth;
  int pixelHeight;
};

struct DeepZoomGrid {
  int tileSize = 254;
  int overlap = 1;
};

// The highest Deep Zoom level: ceil(log2(max(width, height))); 0 for a 1 x 1 image.
int DeepZoomMaxLevel(Size image);
// The size of a level (0..DeepZoomMaxLevel): ceil(size / 2^(max - level)) on each side.
Size DeepZoomLevelSize(Size image, int level);
// Columns and rows of tiles on a level.
Size DeepZoomTileCount(Size image, const DeepZoomGrid& grid, int level);
// The view of a tile; nothing for a level, column or row outside the pyramid, or a view too
// large for GetBitmap's 32-bit arguments.
std::optional<TileView> DeepZoomTile(Size image, const DeepZoomGrid& grid, int level, int64_t column, int64_t row);

// The highest XYZ zoom: the smallest z at which tileSize * 2^z covers the longer side.
int XyzMaxZoom(Size image, int tileSize);
// Tiles on a side at zoom z that hold part of the image: ceil(size * 2^(z - max) / tileSize).
Size XyzTileCount(Size image, int tileSize, int zoom);
std::optional<TileView> XyzTile(Size image, int tileSize, int zoom, int64_t x, int64_t y);

}  // namespace vemo_serve
