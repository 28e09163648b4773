// The Deep Zoom and XYZ layouts: levels, tile counts, edge tiles and overlap, against values
// worked out by hand for odd sizes.
#include "tile_pyramid.h"

#include <gtest/gtest.h>

#include <span>

namespace vemo_serve {
namespace {

struct LevelCase {
  Size image;
  int maxLevel;
  int level;
  Size levelSize;
  Size tiles;  // 254-pixel tiles
};

TEST(DeepZoomLayout, LevelsAndTileCountsOfOddSizes) {
  const LevelCase cases[] = {
      {{1, 1}, 0, 0, {1, 1}, {1, 1}},
      {{1000, 700}, 10, 10, {1000, 700}, {4, 3}},
      {{1000, 700}, 10, 9, {500, 350}, {2, 2}},
      {{1000, 700}, 10, 8, {250, 175}, {1, 1}},
      {{1000, 700}, 10, 0, {1, 1}, {1, 1}},
      {{1025, 3}, 11, 11, {1025, 3}, {5, 1}},
      {{1025, 3}, 11, 1, {2, 1}, {1, 1}},
      {{255, 509}, 9, 9, {255, 509}, {2, 3}},
      {{255, 509}, 9, 8, {128, 255}, {1, 2}},
      {{20000, 20000}, 15, 15, {20000, 20000}, {79, 79}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height) + " level " + std::to_string(c.level));
    EXPECT_EQ(DeepZoomMaxLevel(c.image), c.maxLevel);
    const Size size = DeepZoomLevelSize(c.image, c.level);
    EXPECT_EQ(size.width, c.levelSize.width);
    EXPECT_EQ(size.height, c.levelSize.height);
    const Size tiles = DeepZoomTileCount(c.image, DeepZoomGrid{}, c.level);
    EXPECT_EQ(tiles.width, c.tiles.width);
    EXPECT_EQ(tiles.height, c.tiles.height);
  }
}

struct TileCase {
  int level;
  int64_t column, row;
  TileView view;  // x, y, width, height at full size, GetBitmap level, pixels
};

// Each case's view, as DeepZoomTile gives it on `grid`.
void ExpectTiles(Size image, const DeepZoomGrid& grid, std::span<const TileCase> cases) {
  for (const TileCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " tile " + std::to_string(c.column) + "_" + std::to_string(c.row));
    const std::optional<TileView> v = DeepZoomTile(image, grid, c.level, c.column, c.row);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->x, c.view.x);
    EXPECT_EQ(v->y, c.view.y);
    EXPECT_EQ(v->width, c.view.width);
    EXPECT_EQ(v->height, c.view.height);
    EXPECT_EQ(v->level, c.view.level);
    EXPECT_EQ(v->pixelWidth, c.view.pixelWidth);
    EXPECT_EQ(v->pixelHeight, c.view.pixelHeight);
  }
}

TEST(DeepZoomLayout, TilesOverlapTheirNeighboursAndStopAtTheEdge) {
  const Size image{1000, 700};
  const TileCase cases[] = {
      {10, 0, 0, {0, 0, 255, 255, 0, 255, 255}},        // first tile: overlap only right and below
      {10, 1, 0, {253, 0, 256, 255, 0, 256, 255}},      // inner column: one pixel each side
      {10, 1, 1, {253, 253, 256, 256, 0, 256, 256}},
      {10, 3, 2, {761, 507, 239, 193, 0, 239, 193}},    // bottom-right: cut by the image
      {9, 1, 1, {506, 506, 494, 194, -1, 247, 97}},     // level 9: 500 x 350, twice the full pixels
      {8, 0, 0, {0, 0, 1000, 700, -2, 250, 175}},
      {0, 0, 0, {0, 0, 1024, 1024, -10, 1, 1}},         // the 1-pixel level covers past the image
  };
  ExpectTiles(image, DeepZoomGrid{}, cases);
}

// Without overlap, a 256-pixel grid gives tiles that are exactly a 256-tiled file's own.
TEST(DeepZoomLayout, WithoutOverlapTilesAbutAndFollowTheGrid) {
  const Size image{1000, 700};
  const DeepZoomGrid grid{256, 0};
  EXPECT_EQ(DeepZoomTileCount(image, grid, 10).width, 4);
  EXPECT_EQ(DeepZoomTileCount(image, grid, 10).height, 3);
  const TileCase cases[] = {
      {10, 0, 0, {0, 0, 256, 256, 0, 256, 256}},
      {10, 1, 1, {256, 256, 256, 256, 0, 256, 256}},
      {10, 3, 2, {768, 512, 232, 188, 0, 232, 188}},
      {9, 1, 1, {512, 512, 488, 188, -1, 244, 94}},
  };
  ExpectTiles(image, grid, cases);
}

TEST(DeepZoomLayout, NothingOutsideThePyramid) {
  const Size image{1000, 700};
  const TileCase outside[] = {{11, 0, 0, {}}, {-1, 0, 0, {}}, {10, 4, 0, {}}, {10, 0, 3, {}}, {9, 2, 0, {}},
                              {10, -1, 0, {}}, {0, 1, 0, {}}, {10, INT64_MAX / 2, 0, {}}};
  for (const TileCase& c : outside) {
    EXPECT_FALSE(DeepZoomTile(image, DeepZoomGrid{}, c.level, c.column, c.row).has_value())
        << c.level << "/" << c.column << "_" << c.row;
  }
}

TEST(XyzLayout, ZoomsAndFullTilesPaddedPastTheImage) {
  const Size image{1000, 700};
  EXPECT_EQ(XyzMaxZoom(image, 256), 2);
  EXPECT_EQ(XyzMaxZoom({256, 256}, 256), 0);
  EXPECT_EQ(XyzMaxZoom({257, 10}, 256), 1);
  const Size counts[] = {XyzTileCount(image, 256, 0), XyzTileCount(image, 256, 1), XyzTileCount(image, 256, 2)};
  EXPECT_EQ(counts[0].width, 1);
  EXPECT_EQ(counts[0].height, 1);
  EXPECT_EQ(counts[1].width, 2);
  EXPECT_EQ(counts[1].height, 2);
  EXPECT_EQ(counts[2].width, 4);
  EXPECT_EQ(counts[2].height, 3);

  const std::optional<TileView> corner = XyzTile(image, 256, 2, 3, 2);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->x, 768);
  EXPECT_EQ(corner->y, 512);
  EXPECT_EQ(corner->pixelWidth, 256);  // past the image: black, as GetBitmap draws it
  EXPECT_EQ(corner->pixelHeight, 256);
  const std::optional<TileView> top = XyzTile(image, 256, 0, 0, 0);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->width, 1024);
  EXPECT_EQ(top->level, -2);
  EXPECT_FALSE(XyzTile(image, 256, 2, 4, 0).has_value());
  EXPECT_FALSE(XyzTile(image, 256, 3, 0, 0).has_value());
}

}  // namespace
}  // namespace vemo_serve
