// Small value types of the image view's geometry.
#pragma once

#include <cstdint>

struct ViewPoint {
  double x;
  double y;
};

// (x, y) is the near corner: the corner at the smallest image coordinates.
struct ViewRect {
  double x;
  double y;
  double width;
  double height;
};

// Any 32-bit integer is accepted where a space is expected; numbers outside 0 to 4 have
// defined results.
using CoordSpace = int32_t;
enum : CoordSpace {
  SpaceImage = 0,       // full-resolution pixels
  SpaceNormalized = 1,  // fractions of the image's width and height
  SpaceScene = 2,       // pixels of the whole image at the current magnification
  SpaceWindow = 3,      // scene pixels measured from the region's near corner
  SpaceWorld = 4,       // image pixels times the world scale plus the world origin
};
