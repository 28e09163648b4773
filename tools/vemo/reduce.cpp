#include "reduce.h"

#include <algorithm>
#include <cassert>

namespace vemo_cli {

namespace {

// Output pixel i of `to` covers source span [i * from / to, (i + 1) * from / to). Measured in
// units of 1 / to of a source pixel, every overlap is a whole number and each output's weights
// add up to `from`, so the arithmetic is exact.
struct Taps {
  int first;                      // the first source pixel it overlaps
  std::vector<uint64_t> weights;  // overlap of each source pixel from `first` on
};

std::vector<Taps> TapsOf(int from, int to) {
  std::vector<Taps> taps(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    const int64_t begin = static_cast<int64_t>(i) * from, end = begin + from;  // in units of 1/to
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = static_cast<int>(begin / to);
    for (int64_t j = t.first; j * to < end; ++j) {
      const int64_t lo = std::max(begin, j * to), hi = std::min(end, (j + 1) * to);
      t.weights.push_back(static_cast<uint64_t>(hi - lo));
    }
  }
  return taps;
}

}  // namespace

Picture AreaReduce(const PictureView& source, int width, int height) {
  assert(width >= 1 && height >= 1 && width <= source.width && height <= source.height);
  const std::vector<Taps> across = TapsOf(source.width, width), down = TapsOf(source.height, height);
  // Each output pixel's sum carries the weight from_x * from_y * (its area in units).
  const uint64_t total = static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height);
  Picture out = BlackPicture(width, height);
  std::vector<uint64_t> column(static_cast<size_t>(source.width) * 3);
  for (int y = 0; y < height; ++y) {
    // The weighted sum of the source rows under output row y, then across each output pixel.
    std::fill(column.begin(), column.end(), 0);
    const Taps& rows = down[static_cast<size_t>(y)];
    for (size_t k = 0; k < rows.weights.size(); ++k) {
      const uint8_t* row = source.Row(rows.first + static_cast<int>(k));
      for (size_t i = 0; i < column.size(); ++i) column[i] += rows.weights[k] * row[i];
    }
    uint8_t* target = out.Row(y);
    for (int x = 0; x < width; ++x) {
      const Taps& cols = across[static_cast<size_t>(x)];
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (size_t k = 0; k < cols.weights.size(); ++k) {
          sum += cols.weights[k] * column[(static_cast<size_t>(cols.first) + k) * 3 + static_cast<size_t>(c)];
        }
        target[x * 3 + c] = static_cast<uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return out;
}

}  // namespace vemo_cli
