#include "view_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vemo_viewer {

namespace {

constexpr int kZoomOutBelowFit = 2;

double MagnificationOf(int exponent) { return std::ldexp(1.0, exponent); }

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The largest exponent at which the image fits the window, within the component's range.
int FitExponent(const ViewState& view) {
  int e = ExponentOfLevel(kHighestLevel);
  while (e > ExponentOfLevel(kLowestLevel) &&
         (view.imageWidth * MagnificationOf(e) > view.windowWidth ||
          view.imageHeight * MagnificationOf(e) > view.windowHeight)) {
    --e;
  }
  return e;
}

void KeepCentreOnImage(ViewState* view) {
  view->centreX = std::clamp(view->centreX, 0.0, static_cast<double>(view->imageWidth));
  view->centreY = std::clamp(view->centreY, 0.0, static_cast<double>(view->imageHeight));
}

// The frame's first pixel on one axis, counted on the grid of the exponent's magnification.
int64_t FrameStart(double centre, int windowSize, int exponent) {
  return static_cast<int64_t>(std::floor(centre * MagnificationOf(exponent) - windowSize * 0.5));
}

}  // namespace

int ExponentOfLevel(int level) { return level <= 0 ? level : level - 1; }

int LevelOfExponent(int exponent) { return exponent <= 0 ? exponent : exponent + 1; }

FrameRequest RequestFor(const ViewState& view) {
  const int e = ExponentOfLevel(view.level);
  const int64_t left = FrameStart(view.centreX, view.windowWidth, e);
  const int64_t top = FrameStart(view.centreY, view.windowHeight, e);
  FrameRequest r{};
  r.level = view.level;
  if (e <= 0) {
    // Each window pixel spans a whole number of image pixels: the frame starts on one.
    const int64_t span = int64_t{1} << -e;
    r.x = left * span;
    r.y = top * span;
    r.width = view.windowWidth * span;
    r.height = view.windowHeight * span;
    return r;
  }
  // Each image pixel spans several window pixels: start at the image pixel holding the frame's
  // corner and place the bitmap so that the corner falls on the window's.
  const int64_t span = int64_t{1} << e;
  r.x = FloorDiv(left, span);
  r.y = FloorDiv(top, span);
  r.width = FloorDiv(left + view.windowWidth + span - 1, span) - r.x;
  r.height = FloorDiv(top + view.windowHeight + span - 1, span) - r.y;
  r.offsetX = static_cast<int>(r.x * span - left);
  r.offsetY = static_cast<int>(r.y * span - top);
  return r;
}

Placement PlaceFrame(const ViewState& drawn, const ViewState& now) {
  const double mDrawn = MagnificationOf(ExponentOfLevel(drawn.level));
  const double mNow = MagnificationOf(ExponentOfLevel(now.level));
  // The image point at each window's top-left corner, as RequestFor puts it there.
  const auto corner = [](const ViewState& v, double m) {
    const int e = ExponentOfLevel(v.level);
    return std::pair{FrameStart(v.centreX, v.windowWidth, e) / m, FrameStart(v.centreY, v.windowHeight, e) / m};
  };
  const auto [drawnX, drawnY] = corner(drawn, mDrawn);
  const auto [nowX, nowY] = corner(now, mNow);
  return Placement{(drawnX - nowX) * mNow, (drawnY - nowY) * mNow, drawn.windowWidth * mNow / mDrawn,
                   drawn.windowHeight * mNow / mDrawn};
}

void FitView(ViewState* view) {
  view->level = LevelOfExponent(FitExponent(*view));
  view->centreX = view->imageWidth * 0.5;
  view->centreY = view->imageHeight * 0.5;
}

void PanView(ViewState* view, int dx, int dy) {
  const double m = MagnificationOf(ExponentOfLevel(view->level));
  view->centreX -= dx / m;
  view->centreY -= dy / m;
  KeepCentreOnImage(view);
}

void ZoomView(ViewState* view, int steps, int windowX, int windowY) {
  const int from = ExponentOfLevel(view->level);
  const int lowest = std::min(from, std::max(FitExponent(*view) - kZoomOutBelowFit, ExponentOfLevel(kLowestLevel)));
  const int highest = std::max(from, ExponentOfLevel(kHighestZoomLevel));
  const int to = std::clamp(from + steps, lowest, highest);
  if (to == from) return;
  // The image point under the window pixel, before and after, is the same.
  const double dx = windowX - view->windowWidth * 0.5;
  const double dy = windowY - view->windowHeight * 0.5;
  const double pointX = view->centreX + dx / MagnificationOf(from);
  const double pointY = view->centreY + dy / MagnificationOf(from);
  view->level = LevelOfExponent(to);
  view->centreX = pointX - dx / MagnificationOf(to);
  view->centreY = pointY - dy / MagnificationOf(to);
  KeepCentreOnImage(view);
}

}  // namespace vemo_viewer
