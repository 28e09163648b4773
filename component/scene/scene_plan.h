// Where a scene's output pixels fall in the image, and which pyramid level serves them.
#pragma once

#include "core/raster_backend.h"

#include <cstdint>
#include <vector>

namespace vemo::component {

// Along one axis: output pixels [first, first + count) have their centres inside the image and
// show image coordinates [start, end) (full-resolution pixels); the others show background.
struct AxisSpan {
  int32_t first = 0;
  int32_t count = 0;
  double start = 0;
  double end = 0;
};

// Output pixel i of a scene whose near corner is at `origin` covers image coordinates
// [origin + i / m, origin + (i + 1) / m), m the magnification (output pixels per image pixel).
AxisSpan PlanAxis(double origin, double magnification, int32_t outCount, int32_t imageSize);

// A level's pixels per full-resolution pixel along each axis, and where image coordinate 0
// falls in the level. A JPEG 2000 reduction's sample k is centred on image pixel k * 2^r, not
// on the middle of the 2^r pixels it stands for, which puts the image's origin at
// (1 - 2^-r) / 2 in the level.
struct LevelScale {
  double x = 1;
  double y = 1;
  double offset = 0;
};
LevelScale ScaleOf(const RasterInfo& info, int32_t level);

// k when `size` is `full` halved k times (k >= 1), each side W / 2^k rounded down or up; else 0.
int32_t HalvingsOf(LevelSize full, LevelSize size);

// The smallest level that still has at least `magnification` of full resolution on both axes
// (a level a thousandth short still counts, for overviews of other factors than halvings).
int32_t ChooseLevel(const RasterInfo& info, double magnification);

// Area averaging when a level pixel shrinks, bilinear when it grows, nearest when it keeps its
// size. `levelPixelsPerOutput` is the level's pixels per output pixel; `slack` how far from 1
// it may be and still count as keeping the size (an overview's size is rounded to whole
// pixels, so it serves its power of two only to within one pixel in its size).
Resampling ChooseResampling(double levelPixelsPerOutput, double slack);

}  // namespace vemo::component
