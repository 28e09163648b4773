// Magnification snapping and clamping, region setting and clipping, and the scene. The view is
// 800 x 500 at magnification 0.5 with region (0.25, 0.5, 0.5, 0.25), range 1/64 to 4.
#include "render/decode_request.h"
#include "view_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kDefaultFlags = CapSetRegion | CapMagAny;
constexpr ViewRect kRegion{0.25, 0.5, 0.5, 0.25};

TEST(Magnification, Level) {
  EXPECT_TRUE(SameBits(MagnificationLevel(1), -0.0));
  EXPECT_TRUE(SameBits(MagnificationLevel(0.25), 2.0));
  EXPECT_TRUE(SameBits(MagnificationLevel(8), -3.0));
  EXPECT_TRUE(SameBits(MagnificationLevel(0.3), -(std::log(0.3) / std::log(2.0))));
}

TEST(Magnification, KeepingTheWindowZoomsAboutTheCentre) {
  struct Case {
    uint32_t flags;
    double request;
    ViewRect region;
  };
  const Case cases[] = {{kDefaultFlags, 1, {0.375, 0.5625, 0.25, 0.125}},
                        {kDefaultFlags, 2, {0.4375, 0.59375, 0.125, 0.0625}},
                        {kDefaultFlags, 0.25, {0, 0.375, 1, 0.5}},
                        {kDefaultFlags, 0.125, {-0.5, 0.125, 2, 1}},
                        {CapMagAny, 0.125, {-0.5, 0.125, 2, 1}}};
  for (const Case& c : cases) {
    TestView view(c.flags);
    view.SetMagnification(c.request, SpaceWindow, 0.5);
    EXPECT_TRUE(SameRect(view.region(), c.region)) << c.request;
    EXPECT_TRUE(SameBits(view.magnification(), c.request));
    EXPECT_TRUE(SamePoint(view.GetRegionCenter(SpaceNormalized), {0.5, 0.625}));
    EXPECT_TRUE(SameRect(view.Region(SpaceWindow, false), {0, 0, 200, 62.5}));
  }
}

TEST(Magnification, KeepingOtherSpacesConvertsTheRegionBack) {
  struct Case {
    uint32_t flags;
    CoordSpace keep;
    ViewRect region;
  };
  const Case cases[] = {{kDefaultFlags, SpaceImage, kRegion},
                        {kDefaultFlags, SpaceNormalized, kRegion},
                        {kDefaultFlags, SpaceWorld, kRegion},
                        {kDefaultFlags, SpaceScene, {0.125, 0.25, 0.25, 0.125}},
                        {kDefaultFlags, 7, {0, 0, 0, 0}},
                        {kDefaultFlags, -1, {0, 0, 0, 0}},
                        // Without CapSetRegion the magnification changes and the region stays.
                        {CapMagAny, SpaceScene, kRegion}};
  for (const Case& c : cases) {
    TestView view(c.flags);
    view.SetMagnification(1, c.keep, 0.5);
    EXPECT_TRUE(SameRect(view.region(), c.region)) << c.keep;
    EXPECT_TRUE(SameBits(view.magnification(), 1.0));
  }
}

TEST(Magnification, KeepingTheMagnificationStillClips) {
  TestView view(kDefaultFlags);
  view.Place({-0.25, 0.5, 0.5, 0.75}, 0.5);
  view.SetMagnification(0.5, SpaceNormalized, 0.5);
  EXPECT_TRUE(SameRect(view.region(), {0, 0.5, 0.25, 0.5}));
}

TEST(Magnification, WithoutMagnificationFlagsNothingChanges) {
  for (CoordSpace keep : {SpaceNormalized, SpaceWindow, SpaceScene}) {
    TestView view(CapSetRegion);
    view.SetMagnification(2, keep, 0.5);
    EXPECT_TRUE(SameRect(view.region(), kRegion));
    EXPECT_TRUE(SameBits(view.magnification(), 0.5));
  }
}

TEST(Magnification, SnapsToPowersOfTwo) {
  struct Case {
    double request;
    double threshold;
    double result;
  };
  const Case cases[] = {{0.3, 0.5, 0.25},    {0.4, 0.5, 0.5},  {0.6, 0.5, 0.5},
                        {0.75, 0.5, 1},      {1, 0.5, 1},      {1.5, 0.5, 2},
                        {2.5, 0.5, 2},       {3, 0.5, 4},      {0.125, 0.5, 0.125},
                        {std::pow(2.0, -3.5), 0.5, 0.0625},    {0.9, 0, 0.5},
                        {1.5, 0, 1},         {0.3, 1, 0.5},    {2.5, 1, 4},
                        // A NaN threshold fails the comparison and takes the smaller one.
                        {0.75, std::numeric_limits<double>::quiet_NaN(), 0.5}};
  for (const Case& c : cases) {
    TestView view(CapSetRegion | CapMagPowerOfTwo, 16, 1.0 / 1024);
    view.SetMagnification(c.request, SpaceNormalized, c.threshold);
    EXPECT_TRUE(SameBits(view.magnification(), c.result)) << c.request << " threshold " << c.threshold;
  }
  TestView view(CapSetRegion | CapMagPowerOfTwo | CapMagAny, 16, 1.0 / 1024);
  view.SetMagnification(0.3, SpaceNormalized, 0.5);
  EXPECT_TRUE(SameBits(view.magnification(), 0.3));
}

TEST(Magnification, ClampsAfterSnapping) {
  struct Case {
    uint32_t flags;
    double max;
    double min;
    double request;
    double result;
  };
  const Case cases[] = {{kDefaultFlags, 2, 0.125, 3, 2},
                        {kDefaultFlags, 2, 0.125, 0.1, 0.125},
                        {kDefaultFlags, 2, 0.125, 2, 2},
                        {CapMagPowerOfTwo, 3, 0.125, 3, 3},
                        {kDefaultFlags, 0.5, 2, 0.25, 2},
                        {kDefaultFlags, 0.5, 2, 8, 2},
                        {CapMagPowerOfTwo, 0.5, 2, 1, 2}};
  for (const Case& c : cases) {
    TestView view(c.flags, c.max, c.min);
    view.SetMagnification(c.request, SpaceNormalized, 0.5);
    EXPECT_TRUE(SameBits(view.magnification(), c.result)) << c.request;
  }
}

TEST(Magnification, RequestWithoutPowerOfTwoLeavesTheViewAlone) {
  // Their levels are infinite or NaN: there is no power of two to snap to.
  const double inf = std::numeric_limits<double>::infinity();
  const double requests[] = {0, -0.0, -1, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
  for (double request : requests) {
    for (CoordSpace keep : {SpaceNormalized, SpaceWindow}) {
      TestView view(CapSetRegion | CapMagPowerOfTwo);
      view.SetMagnification(request, keep, 0.5);
      EXPECT_TRUE(SameRect(view.region(), kRegion)) << request;
      EXPECT_TRUE(SameBits(view.magnification(), 0.5)) << request;
    }
  }
}

TEST(Region, ClipRegion) {
  struct Case {
    ViewRect before;
    ViewRect after;
  };
  const Case cases[] = {{{-0.25, 0.5, 0.5, 0.75}, {0, 0.5, 0.25, 0.5}},
                        {{-1, -1, 3, 3}, {0, 0, 1, 1}},
                        {{0, 0, 260, 256}, {0, 0, 1, 1}},
                        {{1.5, 0, 0.25, 1}, {1.5, 0, -0.5, 1}},
                        {{-2, 0, 1, 1}, {0, 0, -1, 1}},
                        {{0.5, -0.5, 0.25, 0.25}, {0.5, 0, 0.25, -0.25}},
                        {{0, 0, 1, 1}, {0, 0, 1, 1}},
                        {{0.25, 0.25, -0.5, 0.5}, {0.25, 0.25, -0.5, 0.5}}};
  for (const Case& c : cases) {
    TestView view(0);
    view.Place(c.before, 0.5);
    view.ClipRegion();
    EXPECT_TRUE(SameRect(view.region(), c.after));
  }
}

TEST(Region, ClipRegionToRectInImagePixels) {
  TestView view(0);
  view.ClipRegionToRect({0, 0, 400, 300}, SpaceImage);
  // Only the far edges move: the height loses ((Rh + Ry) - (bh + by)), with bh = 300 / 500.
  EXPECT_TRUE(SameRect(view.region(), {0.25, 0.5, 0.25, 0.25 - ((0.25 + 0.5) - (300.0 / 500 + 0.0))}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  view.Place({nan, -1, nan, 3}, 0.5);
  view.ClipRegion();
  EXPECT_TRUE(SameRect(view.region(), {nan, 0, nan, 1}));
}

TEST(Region, SetRegion) {
  struct Case {
    uint32_t flags;
    ViewRect rect;
    CoordSpace space;
    ViewRect region;
  };
  const Case cases[] = {
      {CapSetRegion, {0, 0, 260, 256}, SpaceNormalized, {0, 0, 1, 1}},
      {CapSetRegion | CapUnclipped, {0, 0, 260, 256}, SpaceNormalized, {0, 0, 260, 256}},
      {CapSetRegion, {100, 50, 400, 250}, SpaceImage, {0.125, 0.1, 0.5, 0.5}},
      {CapSetRegion, {700, 50, 400, 250}, SpaceImage, {0.875, 0.1, 0.125, 0.5}},
      {CapSetRegion, {100, 50, 400, 250}, 9, {0, 0, 0, 0}},
      {CapMagAny | CapUnclipped, {0, 0, 260, 256}, SpaceNormalized, kRegion},
  };
  for (const Case& c : cases) {
    TestView view(c.flags);
    view.SetRegion(c.rect, c.space);
    EXPECT_TRUE(SameRect(view.region(), c.region)) << c.space;
  }
}

TEST(Region, SetRegionSize) {
  struct Case {
    uint32_t flags;
    double width;
    double height;
    CoordSpace space;
    double regionWidth;
    double regionHeight;
  };
  const Case cases[] = {{kDefaultFlags, 200, 100, SpaceImage, 0.25, 0.2},
                        {kDefaultFlags, 200, 100, SpaceWorld, 0.25, 0.2},
                        {kDefaultFlags, 200, 100, SpaceScene, 0.5, 0.4},
                        {kDefaultFlags, 200, 100, SpaceWindow, 0.5, 0.4},
                        {kDefaultFlags, 200, 100, 7, 0, 0},
                        {kDefaultFlags, 800, 500, SpaceImage, 0.75, 0.5},
                        {kDefaultFlags | CapUnclipped, 800, 500, SpaceImage, 1, 1},
                        {kDefaultFlags, -0.25, 0.1, SpaceNormalized, -0.25, 0.1},
                        {kDefaultFlags, -200, 100, SpaceImage, 0.25, 0.2},
                        {CapMagAny, 200, 100, SpaceImage, 0.5, 0.25}};
  for (const Case& c : cases) {
    TestView view(c.flags);
    view.SetRegionSize(c.width, c.height, c.space);
    EXPECT_TRUE(SameRect(view.region(), {0.25, 0.5, c.regionWidth, c.regionHeight})) << c.space;
  }
}

TEST(Scene, WritesOnlyTheSceneAndTheMagnification) {
  struct Case {
    CoordSpace space;
    ViewRect scene;
  };
  const Case cases[] = {{SpaceNormalized, {0.25, 0.5, 0.5, 0.25}}, {SpaceImage, {200, 250, 400, 125}}};
  for (const Case& c : cases) {
    TestView view(kDefaultFlags);
    DecodeRequest request;
    std::memset(&request, 0x5A, sizeof(request));
    DecodeRequest expected = request;
    expected.sceneRect = c.scene;
    expected.magnification = 0.5;
    view.GetScene(&request, c.space, false);
    EXPECT_EQ(std::memcmp(&request, &expected, sizeof(request)), 0) << c.space;
  }
}

}  // namespace
