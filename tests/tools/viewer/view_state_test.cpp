// The viewer's view arithmetic: the rectangle each redraw asks for, fitting, panning, zooming.
#include "view_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemo_viewer {
namespace {

ViewState View(int imageW, int imageH, int windowW, int windowH, double cx, double cy, int level) {
  return ViewState{imageW, imageH, windowW, windowH, cx, cy, level};
}

// The frame's top-left corner in pixels at the view's magnification.
int64_t FrameLeft(const FrameRequest& q) {
  const int e = ExponentOfLevel(q.level);
  return e <= 0 ? q.x >> -e : (q.x << e) - q.offsetX;
}
int64_t FrameTop(const FrameRequest& q) {
  const int e = ExponentOfLevel(q.level);
  return e <= 0 ? q.y >> -e : (q.y << e) - q.offsetY;
}

// The image point under a window pixel, in full-resolution pixels.
double ImageX(const ViewState& v, double windowX) {
  return v.centreX + (windowX - v.windowWidth * 0.5) / std::ldexp(1.0, ExponentOfLevel(v.level));
}
double ImageY(const ViewState& v, double windowY) {
  return v.centreY + (windowY - v.windowHeight * 0.5) / std::ldexp(1.0, ExponentOfLevel(v.level));
}

TEST(ViewLevels, OneIsFullSizeLikeZeroAndStepsSkipIt) {
  EXPECT_EQ(ExponentOfLevel(-3), -3);
  EXPECT_EQ(ExponentOfLevel(0), 0);
  EXPECT_EQ(ExponentOfLevel(1), 0);
  EXPECT_EQ(ExponentOfLevel(2), 1);
  EXPECT_EQ(LevelOfExponent(0), 0);
  EXPECT_EQ(LevelOfExponent(1), 2);
  EXPECT_EQ(LevelOfExponent(-1), -1);
}

TEST(ViewRequest, AsksForTheVisibleRectangle) {
  const struct {
    const char* name;
    ViewState view;
    FrameRequest expected;
  } cases[] = {
      {"full size, past the image's corner", View(600, 600, 1024, 768, 300, 300, 0), {-212, -84, 1024, 768, 0, 0, 0}},
      {"level 1 is full size too", View(600, 600, 1024, 768, 300, 300, 1), {-212, -84, 1024, 768, 1, 0, 0}},
      {"half size: two image pixels a window pixel", View(600, 600, 1024, 768, 300, 300, -1),
       {-724, -468, 2048, 1536, -1, 0, 0}},
      {"odd window: the half pixel goes left", View(600, 600, 601, 1, 300, 300, 0), {-1, 299, 601, 1, 0, 0, 0}},
      {"a fractional centre falls to its pixel", View(16384, 16384, 1024, 768, 8000.75, 100.25, -2),
       {5952, -1436, 4096, 3072, -2, 0, 0}},
      {"4 times: the first image pixel starts one window pixel early",
       View(600, 600, 1024, 768, 300.3, 300, 3), {172, 204, 257, 192, 3, -1, 0}},
      {"4 times, left of and above the image", View(600, 600, 100, 100, 10, 10, 3), {-3, -3, 26, 26, 3, -2, -2}},
  };
  for (const auto& c : cases) {
    const FrameRequest q = RequestFor(c.view);
    const FrameRequest& e = c.expected;
    EXPECT_EQ(q.x, e.x) << c.name;
    EXPECT_EQ(q.y, e.y) << c.name;
    EXPECT_EQ(q.width, e.width) << c.name;
    EXPECT_EQ(q.height, e.height) << c.name;
    EXPECT_EQ(q.level, e.level) << c.name;
    EXPECT_EQ(q.offsetX, e.offsetX) << c.name;
    EXPECT_EQ(q.offsetY, e.offsetY) << c.name;
  }
}

// At every level the bitmap, placed at the offset, covers the window and starts at most one
// image pixel before it; a pan by whole window pixels moves the frame by exactly as many.
TEST(ViewRequest, CoversTheWindowAndPansOnThePixelGrid) {
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{333, 1}, std::pair{1, 777}}) {
      ViewState v = View(1 << 30, 1 << 30, w, h, 536870912.3, 300001.9, level);
      const FrameRequest before = RequestFor(v);
      const int e = ExponentOfLevel(level);
      const int64_t span = e > 0 ? int64_t{1} << e : 1;
      EXPECT_GE(before.width * span, w - before.offsetX) << level;
      EXPECT_GE(before.height * span, h - before.offsetY) << level;
      EXPECT_LE(before.offsetX, 0) << level;
      EXPECT_GT(before.offsetX, -span) << level;
      EXPECT_GT(before.offsetY, -span) << level;
      if (e <= 0) {
        EXPECT_EQ(before.width, int64_t{w} << -e) << level;  // exactly the window, no more
      }

      PanView(&v, 37, -5);
      const FrameRequest after = RequestFor(v);
      EXPECT_EQ(FrameLeft(after), FrameLeft(before) - 37) << level;
      EXPECT_EQ(FrameTop(after), FrameTop(before) + 5) << level;
    }
  }
}

TEST(ViewFit, LargestLevelThatShowsTheWholeImage) {
  const struct {
    int imageW, imageH, windowW, windowH, level;
  } cases[] = {
      {16384, 16384, 1024, 768, -5},    // 512 pixels: 1024 would not fit the height
      {600, 600, 1024, 768, 0},         // full size fits
      {768, 768, 1024, 768, 0},         // exactly the window
      {768, 769, 1024, 768, -1},        // one row too many
      {100, 50, 1024, 768, 4},          // enlarged 8 times
      {1, 1, 1024, 768, 10},            // 512 times
      {1, 1, 4096, 4096, kHighestLevel},  // the component's greatest magnification
      {1 << 30, 1, 100, 100, kLowestLevel},  // stops at the least one, even if too large
  };
  for (const auto& c : cases) {
    ViewState v = View(c.imageW, c.imageH, c.windowW, c.windowH, 3, 4, 7);
    FitView(&v);
    EXPECT_EQ(v.level, c.level) << c.imageW << " x " << c.imageH;
    EXPECT_EQ(v.centreX, c.imageW * 0.5);
    EXPECT_EQ(v.centreY, c.imageH * 0.5);
  }
}

TEST(ViewPan, MovesByWindowPixelsAndStaysOnTheImage) {
  ViewState v = View(16384, 8192, 1024, 768, 8000, 4000, -2);
  PanView(&v, 100, -10);  // the picture follows the mouse: the centre goes the other way
  EXPECT_EQ(v.centreX, 7600);
  EXPECT_EQ(v.centreY, 4040);
  v.level = 4;
  PanView(&v, -8, 8);
  EXPECT_EQ(v.centreX, 7601);
  EXPECT_EQ(v.centreY, 4039);
  PanView(&v, 1000000, -1000000);
  EXPECT_EQ(v.centreX, 0);
  EXPECT_EQ(v.centreY, 8192);
}

TEST(ViewZoom, KeepsThePointUnderTheCursor) {
  const struct {
    int level, steps, levelAfter, windowX, windowY;
  } cases[] = {
      {-3, 1, -2, 0, 0},   {-2, -1, -3, 1023, 767}, {0, 1, 2, 700, 100}, {2, -1, 0, 10, 700},
      {1, 1, 2, 512, 384}, {1, -1, -1, 3, 5},       {-4, 3, -1, 900, 20}, {0, 2, 3, 100, 100},
  };
  for (const auto& c : cases) {
    ViewState v = View(16384, 16384, 1024, 768, 8000, 9000, c.level);
    const double x = ImageX(v, c.windowX), y = ImageY(v, c.windowY);
    ZoomView(&v, c.steps, c.windowX, c.windowY);
    EXPECT_EQ(v.level, c.levelAfter) << c.level << " by " << c.steps;
    EXPECT_DOUBLE_EQ(ImageX(v, c.windowX), x) << c.level << " by " << c.steps;
    EXPECT_DOUBLE_EQ(ImageY(v, c.windowY), y) << c.level << " by " << c.steps;
  }
}

TEST(ViewZoom, StopsTwoStepsBelowTheFitAndAtTheHighestZoomLevel) {
  ViewState v = View(16384, 16384, 1024, 768, 8192, 8192, -5);  // fitted
  ZoomView(&v, -10, 512, 384);
  EXPECT_EQ(v.level, -7);
  ZoomView(&v, 100, 512, 384);
  EXPECT_EQ(v.level, kHighestZoomLevel);
  // A level set beyond the limits stays put the wrong way and moves the right way.
  v.level = kHighestLevel;
  ZoomView(&v, 1, 512, 384);
  EXPECT_EQ(v.level, kHighestLevel);
  ZoomView(&v, -1, 512, 384);
  EXPECT_EQ(v.level, kHighestLevel - 1);
  v.level = kLowestLevel;
  ZoomView(&v, -1, 512, 384);
  EXPECT_EQ(v.level, kLowestLevel);
}

TEST(ViewZoom, AboutAPointOffTheImageKeepsTheCentreOnIt) {
  ViewState v = View(600, 600, 1024, 768, 300, 300, -1);
  ZoomView(&v, 3, 0, 0);  // the window's corner shows (-724, -468), far off the image
  EXPECT_EQ(v.level, 3);
  EXPECT_EQ(v.centreX, 0);
  EXPECT_EQ(v.centreY, 0);
}

// While a view's frame is on its way the window shows the frame it has, moved and scaled so that
// every image point lands where the new view puts it.
TEST(ViewPlacement, MovesAndScalesAnOlderFrameOntoTheView) {
  // 4096 pixels in 800 x 600 at 1:8: the window's corner is image point (-1152, -352).
  const ViewState fitted = View(4096, 4096, 800, 600, 2048, 2048, -3);
  ViewState zoomed = fitted;
  ZoomView(&zoomed, 1, 400, 300);  // 1:4, corner (448, 848)
  ViewState panned = zoomed;
  PanView(&panned, 37, -5);  // corner (300, 868)
  ViewState smaller = zoomed;
  smaller.windowWidth = 640;
  smaller.windowHeight = 480;  // corner (768, 1088)
  const struct {
    const char* name;
    ViewState drawn, now;
    Placement expected;
  } cases[] = {
      {"the same view", zoomed, zoomed, {0, 0, 800, 600}},
      {"zoomed in about the centre: twice the size", fitted, zoomed, {-400, -300, 1600, 1200}},
      {"zoomed out: half the size", zoomed, fitted, {200, 150, 400, 300}},
      {"panned: moved by the pan", zoomed, panned, {37, -5, 800, 600}},
      {"a smaller window about the same centre", zoomed, smaller, {-80, -60, 800, 600}},
      {"full size, 4 times enlarged", View(600, 600, 100, 100, 10, 10, 0), View(600, 600, 100, 100, 10, 10, 3),
       {-150, -150, 400, 400}},
  };
  for (const auto& c : cases) {
    const Placement p = PlaceFrame(c.drawn, c.now);
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
    EXPECT_EQ(p.width, c.expected.width) << c.name;
    EXPECT_EQ(p.height, c.expected.height) << c.name;
  }
}

}  // namespace
}  // namespace vemo_viewer
