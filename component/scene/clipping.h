// Which output pixels show the image and which show background, written once for the scene's
// planning (in image pixels) and the resampling (in a level's pixels): an output pixel shows the
// image when its centre lies inside it; background pixels are zero in every sample.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vemo::component {

// The first of outputs [0, n] whose centre, centre(i), lies at or beyond `edge`, where centres
// grow with i. `guess` is where to start looking (rounding may put it one off either way); the
// answer depends on the centres alone.
template <typename Centre>
int32_t FirstCentreAtOrBeyond(const Centre& centre, double guess, int32_t n, double edge) {
  int32_t i = !(guess > 0) ? 0 : guess >= n ? n : static_cast<int32_t>(guess);
  while (i > 0 && centre(i - 1) >= edge) --i;
  while (i < n && centre(i) < edge) ++i;
  return i;
}

// Outputs [first, end) of `n` have their centres inside [0, size).
struct CentredRange {
  int32_t first = 0;
  int32_t end = 0;
};

// `centre` as above; `guessAt(edge)` a first guess for FirstCentreAtOrBeyond at an edge.
template <typename Centre, typename Guess>
CentredRange CentresInside(const Centre& centre, const Guess& guessAt, int32_t n, double size) {
  CentredRange range;
  range.first = FirstCentreAtOrBeyond(centre, std::ceil(guessAt(0.0)), n, 0.0);
  range.end = FirstCentreAtOrBeyond(centre, std::ceil(guessAt(size)), n, size);
  if (range.end < range.first) range.end = range.first;
  return range;
}

// Zeroes the pixels of an output row of `width` pixels outside columns [first, first + count), or
// every pixel of it when the row itself is outside the image.
void FillBackgroundRow(std::byte* row, std::ptrdiff_t pixelBytes, int32_t width, int32_t first, int32_t count,
                       bool rowInside);

}  // namespace vemo::component
