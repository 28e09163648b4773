// Shared helpers of the view tests: bit-exact comparisons and a view whose state a test sets.
#pragma once

#include "view/image_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

// Bit-for-bit equality: -0.0 differs from 0.0, and a NaN equals only the same NaN.
inline bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

inline ::testing::AssertionResult SamePoint(ViewPoint actual, ViewPoint expected) {
  if (SameBits(actual.x, expected.x) && SameBits(actual.y, expected.y)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << "), want (" << expected.x
                                       << ", " << expected.y << ")";
}

inline ::testing::AssertionResult SameRect(const ViewRect& actual, const ViewRect& expected) {
  if (SameBits(actual.x, expected.x) && SameBits(actual.y, expected.y) && SameBits(actual.width, expected.width) &&
      SameBits(actual.height, expected.height)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                       << actual.height << "), want (" << expected.x << ", " << expected.y << ", "
                                       << expected.width << ", " << expected.height << ")";
}

// An 800 x 500 image at magnification 0.5 with region (0.25, 0.5, 0.5, 0.25), range 1/64 to 4.
class TestView : public ImageView {
 public:
  explicit TestView(uint32_t flags, double maxMagnification = 4.0, double minMagnification = 1.0 / 64) {
    ImageDescription d{};
    d.flags = flags;
    d.width = 800;
    d.height = 500;
    d.maxMagnification = maxMagnification;
    d.minMagnification = minMagnification;
    SetImage(d);
    Place({0.25, 0.5, 0.5, 0.25}, 0.5);
  }
  void Place(const ViewRect& region, double magnification) {
    region_ = region;
    magnification_ = magnification;
  }
  void SetWorld(ViewPoint scale, ViewPoint origin) {
    worldScale_ = scale;
    worldOrigin_ = origin;
  }
  ViewRect Region(CoordSpace space, bool snap) {
    ViewRect r;
    GetRegion(&r, space, snap);
    return r;
  }
};
