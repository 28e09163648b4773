// Conversions among the coordinate spaces, the region read out in each, and the rectangle
// helpers. The view is 800 x 500 at magnification 0.5 with region (0.25, 0.5, 0.5, 0.25).
#include "view_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr CoordSpace kAllSpaces[] = {SpaceImage, SpaceNormalized, SpaceScene, SpaceWindow, SpaceWorld};

TEST(CoordSpaces, GetRegionInEverySpace) {
  struct Case {
    CoordSpace space;
    ViewRect plain;
    ViewRect snapped;
  };
  const Case cases[] = {
      {SpaceImage, {200, 250, 400, 125}, {200, 250, 400, 125}},
      {SpaceWorld, {200, 250, 400, 125}, {200, 250, 400, 125}},
      {SpaceNormalized, {0.25, 0.5, 0.5, 0.25}, {0.25, 0.5, 0.5, 0.25}},
      {5, {0.25, 0.5, 0.5, 0.25}, {0.25, 0.5, 0.5, 0.25}},
      {-1, {0.25, 0.5, 0.5, 0.25}, {0.25, 0.5, 0.5, 0.25}},
      {SpaceScene, {100, 125, 200, 62.5}, {100, 125, 200, 63}},
      {SpaceWindow, {0, 0, 200, 62.5}, {0, 0, 200, 63}},
  };
  TestView view(0);
  for (const Case& c : cases) {
    EXPECT_TRUE(SameRect(view.Region(c.space, false), c.plain)) << c.space;
    EXPECT_TRUE(SameRect(view.Region(c.space, true), c.snapped)) << c.space;
  }
}

TEST(CoordSpaces, GetRegionRecomputesTheExtentsThroughTheFarCorner) {
  TestView view(0);
  view.Place({0.1, 0.2, -0.3, 0.7}, 0.5);
  const ViewRect r = view.Region(SpaceNormalized, false);
  EXPECT_TRUE(SameRect(r, {0.1, 0.2, std::fabs((-0.3 + 0.1) - 0.1), std::fabs((0.7 + 0.2) - 0.2)}));
}

TEST(CoordSpaces, GetRegionCenterBothForms) {
  struct Case {
    CoordSpace space;
    ViewPoint centre;
  };
  const Case cases[] = {{SpaceNormalized, {0.5, 0.625}},
                        {SpaceImage, {400, 312.5}},
                        {SpaceScene, {200, 156.25}},
                        {SpaceWindow, {100, 31.25}},
                        {8, {0.5, 0.625}}};
  const TestView view(0);
  for (const Case& c : cases) {
    EXPECT_TRUE(SamePoint(view.GetRegionCenter(c.space), c.centre)) << c.space;
    ViewPoint p;
    view.GetRegionCenter(c.space, &p.x, &p.y);
    EXPECT_TRUE(SamePoint(p, c.centre)) << c.space;
  }
}

TEST(CoordSpaces, UnknownSpaces) {
  struct Case {
    CoordSpace target;
    ViewPoint result;
  };
  const Case cases[] = {{SpaceImage, {0, 0}}, {SpaceNormalized, {0, 0}}, {SpaceScene, {0, 0}},
                        {SpaceWorld, {0, 0}}, {SpaceWindow, {-100, -125}}, {5, {3, 4}},
                        {-1, {3, 4}}};
  const TestView view(0);
  for (const Case& c : cases) EXPECT_TRUE(SamePoint(view.ConvertPoint({3, 4}, 9, c.target), c.result)) << c.target;
  EXPECT_TRUE(SameRect(view.ToNormalizedRect({10, 20, 30, 40}, 7), {0, 0, 0, 0}));
}

// An unknown source counts as the normalised origin, which is image pixel (0, 0): in world units
// that is the world origin, whatever the scale.
TEST(CoordSpaces, UnknownSpaceIntoWorldIsTheWorldOrigin) {
  TestView view(0);
  view.SetWorld({2, -3}, {100, 900});
  EXPECT_TRUE(SamePoint(view.ConvertPoint({3, 4}, 9, SpaceWorld), {100, 900}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint({3, 4}, -1, SpaceWorld), {100, 900}));
}

// A description of no pixels: conversions out of image, scene and window units divide by zero
// and pass the IEEE results on; into them everything is 0.
TEST(CoordSpaces, ZeroSizeDescription) {
  ImageView view;
  ImageDescription d{};
  d.flags = CapSetRegion | CapMagAny | CapUnclipped;
  d.maxMagnification = 4;
  d.minMagnification = 0.25;
  view.SetImage(d);
  const double inf = std::numeric_limits<double>::infinity();
  const ViewPoint n = view.ConvertPoint({3, -4}, SpaceImage, SpaceNormalized);
  EXPECT_EQ(n.x, inf);
  EXPECT_EQ(n.y, -inf);
  EXPECT_TRUE(std::isnan(view.ConvertPoint({0, 0}, SpaceScene, SpaceNormalized).x));
  EXPECT_TRUE(SamePoint(view.ConvertPoint({0.5, 0.5}, SpaceNormalized, SpaceImage), {0, 0}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint({0.5, 0.5}, SpaceNormalized, SpaceWorld), {0, 0}));
  ViewRect r;
  view.GetRegion(&r, SpaceScene, false);
  EXPECT_TRUE(SameRect(r, {0, 0, 0, 0}));
}

TEST(CoordSpaces, ConvertPointIntoItsOwnSpaceIsUnchanged) {
  // Values that a conversion out and back would alter: a NaN with a payload, -0.0, a subnormal.
  const double nan = std::bit_cast<double>(uint64_t{0xFFF8000000000123});
  const ViewPoint points[] = {{nan, -0.0}, {-1e-310, 1e308}, {0.1, 7}};
  const TestView view(0);
  for (CoordSpace s : kAllSpaces) {
    for (const ViewPoint& p : points) EXPECT_TRUE(SamePoint(view.ConvertPoint(p, s, s), p)) << s;
  }
}

TEST(CoordSpaces, ConvertPointAcrossSpacesFollowsTheFormulas) {
  const TestView view(0);
  const ViewPoint p{0.3, 0.7};  // normalized
  EXPECT_TRUE(SamePoint(view.ConvertPoint(p, SpaceNormalized, SpaceImage), {800.0 * 0.3, 500.0 * 0.7}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint(p, SpaceNormalized, SpaceScene), {(800.0 * 0.5) * 0.3, (500.0 * 0.5) * 0.7}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint(p, SpaceNormalized, SpaceWindow),
                        {((0.3 - 0.25) * 800.0) * 0.5, ((0.7 - 0.5) * 500.0) * 0.5}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint(p, SpaceNormalized, SpaceWorld), {1.0 * (800.0 * 0.3) + 0.0, 1.0 * (500.0 * 0.7) + 0.0}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint({30, 70}, SpaceWindow, SpaceNormalized),
                        {0.25 + 30 / (800.0 * 0.5), 0.5 + 70 / (500.0 * 0.5)}));
  EXPECT_TRUE(SamePoint(view.ConvertPoint({30, 70}, SpaceScene, SpaceImage),
                        {800.0 * (30 / (800.0 * 0.5)), 500.0 * (70 / (500.0 * 0.5))}));
}

TEST(CoordSpaces, ToNormalizedRect) {
  const TestView view(0);
  EXPECT_TRUE(SameRect(view.ToNormalizedRect({0, 0, 200, 62.5}, SpaceWindow), {0.25, 0.5, 0.5, 0.25}));
  EXPECT_TRUE(SameRect(view.ToNormalizedRect({100, 125, 200, 62.5}, SpaceScene), {0.25, 0.5, 0.5, 0.25}));
  const double nan = std::bit_cast<double>(uint64_t{0x7FF8000000000042});
  const ViewRect normalized{nan, -0.0, -3, 2};
  EXPECT_TRUE(SameRect(view.ToNormalizedRect(normalized, SpaceNormalized), normalized));
}

TEST(CoordSpaces, WorldTransformWithNegativeScale) {
  TestView view(0);
  view.SetWorld({2, -2}, {100, 900});
  const ViewRect world = view.Region(SpaceWorld, false);
  EXPECT_TRUE(SameRect(world, {500, 400, 800, 250}));
  EXPECT_TRUE(SameRect(view.ToNormalizedRect(world, SpaceWorld), {0.25, 0.5, 0.5, 0.25}));
}

TEST(RectHelpers, Corners) {
  EXPECT_TRUE(SamePoint(NearCorner({1, 2, 3, 4}), {1, 2}));
  EXPECT_TRUE(SamePoint(FarCorner({1, 2, 3, 4}), {4, 6}));
  struct Case {
    double sx;
    double sy;
    ViewPoint far;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{1, 1, {14, 16}}, {0, -1, {6, 4}}, {1, 0, {14, 4}}, {nan, 2, {6, 16}}};
  for (const Case& c : cases) EXPECT_TRUE(SamePoint(WorldFarCorner({10, 10, 4, 6}, c.sx, c.sy), c.far));
  EXPECT_TRUE(SameRect(RectFromCorners({5, 5}, {2, 9}), {5, 5, 3, 4}));
}

TEST(RectHelpers, SnapRectToPixels) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = 2147483647.0;
  const double small = -2147483648.0;
  struct Case {
    ViewRect r;
    ViewRect sizeFirst;
    ViewRect positionFirst;
  };
  const Case cases[] = {
      {{0.4, 0.4, 10.4, 10.4}, {1, 1, 10, 10}, {0, 0, 11, 11}},
      {{0.5, 0.5, 10.5, 10.5}, {0, 0, 11, 11}, {1, 1, 10, 10}},
      {{-0.5, -1.5, 2.5, 0.49}, {-1, -1, 3, 0}, {0, -1, 2, 0}},
      {{0, -2.5, std::nextafter(0.5, 0.0), 0}, {0, -2, 1, 0}, {0, -2, 1, 0}},
      // Beyond the 32-bit range values saturate and NaN gives 0.
      {{nan, inf, -inf, 3e9}, {0, big, small, big}, {0, big, 0, big}},
      {{-1e12, 5e9, 1, -4e9}, {small, big, 1, small}, {small, big, small, -1147483647}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameRect(SnapRectToPixels(c.r, true), c.sizeFirst));
    EXPECT_TRUE(SameRect(SnapRectToPixels(c.r, false), c.positionFirst));
  }
}

TEST(RectHelpers, SnappedRegionOfAHugeSceneSaturates) {
  TestView view(0);
  view.Place({0.25, 0.5, 0.5, 0.25}, 1e300);
  const double big = 2147483647.0;
  EXPECT_TRUE(SameRect(view.Region(SpaceScene, true), {big, big, big, big}));
}

}  // namespace
