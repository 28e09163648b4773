#include "scene/tiles/coverage.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemo::tiles {
namespace {

TEST(Coverage, UnionAreaCountsSharedPixelsOnce) {
  struct Case {
    const char* name;
    std::vector<PixelBox> boxes;
    int64_t area;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"one", {{2, 3, 7, 5}}, 10},
      {"apart", {{0, 0, 2, 2}, {5, 5, 6, 7}}, 6},
      {"overlapping", {{0, 0, 4, 4}, {2, 2, 6, 6}}, 28},
      {"one inside another", {{0, 0, 8, 8}, {2, 2, 4, 4}}, 64},
      {"a cross", {{3, 0, 5, 8}, {0, 3, 8, 5}}, 28},
      {"empty and inverted ones add nothing", {{0, 0, 4, 4}, {2, 2, 2, 9}, {6, 6, 5, 5}}, 16},
      {"as wide as 32 bits go", {{INT32_MIN, 0, INT32_MAX, 2}}, 2 * (int64_t{INT32_MAX} - INT32_MIN)},
  };
  for (const Case& c : cases) EXPECT_EQ(UnionArea(c.boxes), c.area) << c.name;
}

// The views of a Deep Zoom grid with overlap share strips of their neighbours' pixels: a tile is
// read all over only with the last view that brings pixels of its own, in any order.
TEST(Coverage, ATileIsReadAllOverOnlyWhenEveryPixelHasBeen) {
  struct Case {
    const char* name;
    std::vector<PixelBox> boxes;   // in order; the tile is read all over after the last only
  };
  const Case cases[] = {
      {"whole", {{0, 0, 16, 16}}},
      {"beyond its edges", {{-5, -5, 30, 30}}},
      {"quarters overlapping by 2", {{0, 0, 9, 9}, {7, 7, 16, 16}, {7, 0, 16, 9}, {0, 7, 9, 16}}},
      {"a sliver last", {{0, 0, 15, 16}, {13, 0, 16, 16}}},
      {"overlaps counted once", {{0, 0, 10, 16}, {6, 0, 12, 16}, {12, 0, 16, 16}}},
      {"a view again adds nothing", {{0, 0, 8, 16}, {0, 0, 8, 16}, {2, 2, 6, 6}, {8, 0, 16, 16}}},
      {"outside adds nothing", {{20, 0, 30, 16}, {0, -9, 16, 0}, {0, 0, 16, 16}}},
  };
  for (const Case& c : cases) {
    Coverage coverage;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(coverage.Add(c.boxes[i], 16, 16), i + 1 == c.boxes.size()) << c.name << ", box " << i;
    }
  }
}

// Past kMaxBoxes rectangles a tile counts as read all over without checking further.
TEST(Coverage, ManyRectanglesEndTheCount) {
  Coverage coverage;
  for (int32_t i = 0; i + 1 < static_cast<int32_t>(Coverage::kMaxBoxes); ++i) {
    EXPECT_FALSE(coverage.Add({i, 0, i + 1, 1}, 100, 100)) << i;
  }
  EXPECT_TRUE(coverage.Add({50, 50, 51, 51}, 100, 100));
}

}  // namespace
}  // namespace vemo::tiles
