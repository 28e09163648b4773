// Pixels on their way from GetBitmap to a file: BGR bytes, 3 per pixel, rows top-down or
// bottom-up in memory (a DIB section is bottom-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo_cli {

// A borrowed picture. `first` is the first row in memory: the top row, or the bottom one when
// `bottomUp`; `stride` is the distance in bytes between rows in memory.
struct PictureView {
  const uint8_t* first;
  int64_t stride;
  bool bottomUp;
  int width;
  int height;
  // Row r of the picture, counted from the top.
  const uint8_t* Row(int r) const { return first + (bottomUp ? static_cast<int64_t>(height) - 1 - r : r) * stride; }
};

// An owned top-down picture, rows packed without padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
  uint8_t* Row(int r) { return bgr.data() + static_cast<int64_t>(r) * width * 3; }
  PictureView View() const { return {bgr.data(), static_cast<int64_t>(width) * 3, false, width, height}; }
};

// A width x height picture of black pixels.
inline Picture BlackPicture(int width, int height) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0)};
}

}  // namespace vemo_cli
