// What the viewer shows: a centre in full-resolution image pixels, a zoom level and the window's
// size, and the plain functions that move it and turn it into a GetBitmap request.
//
// The frame's top-left corner always lies on the grid of pixels at the current magnification,
// so a pan by whole window pixels moves every visible pixel by exactly that much.
#pragma once

#include <cstdint>

namespace vemo_viewer {

// Zoom levels as the library counts them: level k <= 0 is magnification 2^k, level k >= 1 is
// 2^(k-1). Levels 0 and 1 are both full size; the viewer's own steps use 0.
inline constexpr int kLowestLevel = -20;   // the component's least magnification, 2^-20
inline constexpr int kHighestLevel = 11;   // and its greatest, 2^10
inline constexpr int kHighestZoomLevel = 6;  // interactive zoom stops at 32 window pixels an image pixel

struct ViewState {
  int imageWidth = 0;
  int imageHeight = 0;
  int windowWidth = 0;
  int windowHeight = 0;
  double centreX = 0;  // full-resolution image pixels
  double centreY = 0;
  int level = 0;

  bool operator==(const ViewState&) const = default;
};

// One redraw: GetBitmap(x, y, width, height, level) in full-resolution pixels, and where the
// bitmap's top-left pixel lands in the window (0 or left of and above the window's corner).
struct FrameRequest {
  int64_t x;
  int64_t y;
  int64_t width;
  int64_t height;
  int level;
  int offsetX;
  int offsetY;
};

// Where a frame drawn for one view lands in the window of another, in that window's pixels: the
// drawn frame's top-left corner and its size once scaled to the other view's magnification.
struct Placement {
  double x;
  double y;
  double width;
  double height;
};

// The power of two of a level's magnification, and the level the viewer uses for a power.
int ExponentOfLevel(int level);
int LevelOfExponent(int exponent);

// The request that covers the whole window; the bitmap it gives is at least as large as the
// window once placed at the offset.
FrameRequest RequestFor(const ViewState& view);

// How the window picture drawn for `drawn` must be scaled and placed to show in a window showing
// `now`; the identity (0, 0, window size) when the two are the same view.
Placement PlaceFrame(const ViewState& drawn, const ViewState& now);

// The image's centre at the largest level at which the whole image fits the window.
void FitView(ViewState* view);

// Moves the picture by (dx, dy) window pixels, as a drag does; the centre stays on the image.
void PanView(ViewState* view, int dx, int dy);

// Zooms in (steps > 0) or out by powers of two, keeping the image point under window pixel
// (windowX, windowY) where it is. Zooming out stops two steps below the fitted level, zooming in
// at kHighestZoomLevel.
void ZoomView(ViewState* view, int steps, int windowX, int windowY);

}  // namespace vemo_viewer
