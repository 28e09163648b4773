#include "pixels.h"

#include <algorithm>
#include <cmath>

namespace vemo_serve {

namespace {

struct Tap {
  int first;
  int second;
  float weight;  // of `second`
};

// For each output position, the two source positions around its centre.
std::vector<Tap> Taps(int sourceSize, int outSize) {
  std::vector<Tap> taps(static_cast<size_t>(outSize));
  const double scale = static_cast<double>(sourceSize) / outSize;
  for (int i = 0; i < outSize; ++i) {
    const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(sourceSize - 1));
    const int first = static_cast<int>(at);
    taps[static_cast<size_t>(i)] = {first, std::min(first + 1, sourceSize - 1), static_cast<float>(at - first)};
  }
  return taps;
}

}  // namespace

PixelBuffer Resample(const PixelView& source, int width, int height) {
  PixelBuffer out;
  out.width = width;
  out.height = height;
  out.bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  const std::vector<Tap> columns = Taps(source.width, width);
  const std::vector<Tap> rows = Taps(source.height, height);
  for (int y = 0; y < height; ++y) {
    const Tap& r = rows[static_cast<size_t>(y)];
    const uint8_t* a = source.Row(r.first);
    const uint8_t* b = source.Row(r.second);
    uint8_t* dst = out.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {
      const Tap& c = columns[static_cast<size_t>(x)];
      for (int k = 0; k < 3; ++k) {
        const float top = a[c.first * 3 + k] + (a[c.second * 3 + k] - a[c.first * 3 + k]) * c.weight;
        const float bottom = b[c.first * 3 + k] + (b[c.second * 3 + k] - b[c.first * 3 + k]) * c.weight;
        dst[x * 3 + k] = static_cast<uint8_t>(std::lround(top + (bottom - top) * r.weight));
      }
    }
  }
  return out;
}

}  // namespace vemo_serve
