// The test component's image, shared with the host test so that it can predict every pixel of a
// bitmap: 640 x 480 RGB, each band a different function of the position, so a shift, a flip or
// swapped bands all show.
#pragma once

#include <cmath>
#include <cstdint>

namespace synthetic {

inline constexpr int32_t kWidth = 640;
inline constexpr int32_t kHeight = 480;
inline constexpr int kBands = 3;  // red, green, blue

// Band `band` of full-resolution pixel (x, y); 0 outside the image.
inline uint8_t ImageSample(int32_t x, int32_t y, int band) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  switch (band) {
    case 0: return static_cast<uint8_t>(x);
    case 1: return static_cast<uint8_t>(y);
    default: return static_cast<uint8_t>(x * 7 + y * 13 + 1);
  }
}

// Band `band` of output pixel (column, row) of a scene whose near corner is full-resolution
// pixel (x0, y0), at `magnification` output pixels per image pixel: the convention of the shipped
// component (component/com/image_source.h). The output pixel covers image window
// [x0 + column / m, x0 + (column + 1) / m) and shows the image pixel under its centre; a centre
// outside the image is background, 0.
inline uint8_t SceneSample(double x0, double y0, int32_t column, int32_t row, double magnification, int band) {
  const double ix = std::floor(x0 + (column + 0.5) / magnification);
  const double iy = std::floor(y0 + (row + 0.5) / magnification);
  if (!(ix >= 0 && iy >= 0 && ix < kWidth && iy < kHeight)) return 0;
  return ImageSample(static_cast<int32_t>(ix), static_cast<int32_t>(iy), band);
}

}  // namespace synthetic
