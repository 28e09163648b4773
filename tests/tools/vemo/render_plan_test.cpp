// `vemo render`'s arithmetic: the level for a size, the bands of a view, the area reduction.
#include "reduce.h"
#include "render_plan.h"

#include "host.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vemo_cli {
namespace {

TEST(LevelAtOrAbove, IsTheSmallestPowerOfTwoThatReachesTheSize) {
  const struct {
    int width, height, targetWidth, targetHeight;
    int level;
  } cases[] = {
      {16384, 16384, 1000, 1000, -4},   // 1024 is the first at or above 1000
      {16384, 16384, 1024, 1024, -4},   // exactly a level
      {16384, 16384, 1025, 1, -3},      // one pixel more needs the next
      {16384, 8192, 100, 100, -6},      // the shorter side decides: 256 x 128
      {600, 600, 600, 600, 0},          // full size is level 0, never 1
      {600, 600, 601, 1, 2},            // enlarging: 2x is level 2
      {300, 200, 1200, 1, 3},           // 4x
      {10, 10, 1, 1, -3},               // floor(10 / 8) = 1
      {1, 1, INT32_MAX, INT32_MAX, 32},  // 2^31
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelAtOrAbove(c.width, c.height, c.targetWidth, c.targetHeight), c.level)
        << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight;
  }
}

TEST(HeightForWidth, KeepsTheShapeRounded) {
  EXPECT_EQ(HeightForWidth(16384, 8192, 1000), 500);
  EXPECT_EQ(HeightForWidth(3, 2, 4), 3);      // 2.67
  EXPECT_EQ(HeightForWidth(1000, 1, 10), 1);  // never below one row
  EXPECT_EQ(HeightForWidth(1, 1000000, 1000000), INT32_MAX);  // saturates
}

// The bands tile the output rows and the source rows without gap or overlap, and each band's
// own bitmap height is exactly its rows: what makes the bands one view.
TEST(RowBands, TileTheViewOnTheLevelsGrid) {
  const struct {
    int height, level;
  } cases[] = {{600, 0}, {600, -1}, {16384, -4}, {16384, 0}, {1001, -3}, {77, 3}, {5000, 4}, {INT32_MAX, -30},
               {3, 20}, {100, -60}};
  for (const auto& c : cases) {
    const std::vector<Band> bands = RowBands(c.height, c.level);
    const int64_t rows = vemo_host::BitmapSizeAt(1, c.height, c.level).scaledHeight;
    ASSERT_FALSE(bands.empty());
    EXPECT_LE(bands.size(), 64u) << c.height << " at " << c.level;
    int64_t nextRow = 0, nextSource = 0;
    for (const Band& b : bands) {
      EXPECT_EQ(b.firstRow, nextRow) << c.height << " at " << c.level;
      EXPECT_EQ(b.sourceY, nextSource) << c.height << " at " << c.level;
      EXPECT_EQ(vemo_host::BitmapSizeAt(1, b.sourceHeight, c.level).scaledHeight, b.rows)
          << c.height << " at " << c.level << ", band at " << b.sourceY;
      nextRow += b.rows;
      nextSource += b.sourceHeight;
    }
    EXPECT_EQ(nextRow, rows) << c.height << " at " << c.level;
    EXPECT_EQ(nextSource, c.height) << c.height << " at " << c.level;
  }
  EXPECT_GE(RowBands(16384, 0).size(), 40u);  // a long render reports often
}

Picture Grey(int width, int height, std::vector<uint8_t> values) {
  Picture p = BlackPicture(width, height);
  for (size_t i = 0; i < values.size(); ++i) std::fill_n(p.bgr.begin() + static_cast<long>(i) * 3, 3, values[i]);
  return p;
}

std::vector<uint8_t> Blues(const Picture& p) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < p.bgr.size(); i += 3) out.push_back(p.bgr[i]);
  return out;
}

TEST(AreaReduce, AveragesTheCoveredArea) {
  const struct {
    const char* what;
    int fromWidth, fromHeight;
    std::vector<uint8_t> from;
    int toWidth, toHeight;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"halves", 4, 2, {0, 10, 20, 30, 40, 50, 60, 70}, 2, 1, {25, 45}},
      {"a third in each share", 3, 1, {0, 30, 60}, 2, 1, {10, 50}},  // (2x0 + 30) / 3, (30 + 2x60) / 3
      {"rounds to nearest", 2, 1, {0, 1}, 1, 1, {1}},
      {"the same size copies", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"one column down", 1, 3, {0, 90, 255}, 1, 2, {30, 200}},
  };
  for (const auto& c : cases) {
    const Picture from = Grey(c.fromWidth, c.fromHeight, c.from);
    const Picture to = AreaReduce(from.View(), c.toWidth, c.toHeight);
    EXPECT_EQ(to.width, c.toWidth) << c.what;
    EXPECT_EQ(to.height, c.toHeight) << c.what;
    EXPECT_EQ(Blues(to), c.expected) << c.what;
  }
}

// A bottom-up source (a DIB section) reads its rows the right way round, and the bands keep
// their colours apart.
TEST(AreaReduce, ReadsBottomUpSourcesAndKeepsBands) {
  // Two rows in memory, bottom first: the picture's top row is (10,20,30) (40,50,60).
  const std::vector<uint8_t> memory = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
  const PictureView view{memory.data(), 8, true, 2, 2};
  const Picture top = AreaReduce(view, 1, 1);
  EXPECT_EQ(top.bgr, (std::vector<uint8_t>{14, 19, 25}));  // (1+4+10+40)/4 rounds to 14, ...
  const Picture rows = AreaReduce(view, 2, 1);
  EXPECT_EQ(rows.bgr, (std::vector<uint8_t>{6, 11, 17, 22, 28, 33}));
}

}  // namespace
}  // namespace vemo_cli
