// A read-only view of 24-bit BGR pixels, top row first; `pitch` is negative for a bottom-up DIB.
#pragma once

#include "host.h"

#include <cstdint>
#include <vector>

namespace vemo_serve {

struct PixelView {
  const uint8_t* top;
  int64_t pitch;
  int width;
  int height;
  const uint8_t* Row(int r) const { return top + r * pitch; }
};

// The top-left width x height pixels of a bitmap from GetBitmap.
inline PixelView ViewOfBitmap(const vemo_host::Bitmap& bitmap, int width, int height) {
  return {bitmap.Row(0), -bitmap.stride(), width, height};
}

// Owned top-down BGR pixels.
struct PixelBuffer {
  std::vector<uint8_t> bytes;
  int width = 0;
  int height = 0;
  PixelView view() const { return {bytes.data(), int64_t{width} * 3, width, height}; }
};

// `source` scaled to width x height, bilinear between pixel centres: meant for factors between
// one half and a little above one, which is what a power-of-two level leaves to do.
PixelBuffer Resample(const PixelView& source, int width, int height);

}  // namespace vemo_serve
