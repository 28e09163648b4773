// The views the end-to-end and scaling parts ask for: a 1024 x 768 picture at a zoom level,
// placed at reproducible pseudo-random positions.
#pragma once

#include <cstdint>
#include <vector>

namespace vemo_bench {

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

// One GetBitmap call: the rectangle (x, y, kViewWidth * factor, kViewHeight * factor) in
// full-resolution pixels at `level` (<= 0), factor = 2^-level.
struct View {
  int x;
  int y;
  int level;
};

int FactorOf(int level);
// The bitmap GetBitmap returns for a view: 1028 x 768 (the width rounded up past a multiple of 4).
// Every peer fills a buffer of this size, so all read the same window.
int OutWidth();
inline int OutStride() { return OutWidth() * 3; }
inline int OutHeight() { return kViewHeight; }

// `count` distinct positions at `level` from `seed`, multiples of the factor, inside the image
// where the window fits and covering it with a random offset where it does not.
std::vector<View> RandomViews(int imageWidth, int imageHeight, int level, int count, uint32_t seed);

// The part of a view's window that lies in the image, and where it lands in the output buffer.
struct Clip {
  int x, y, width, height;  // in full-resolution pixels
  int outX, outY, outWidth, outHeight;
  bool empty() const { return width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0; }
};
Clip ClipView(const View& view, int imageWidth, int imageHeight);

// Zeroes the part of an output buffer (OutStride() per row) that lies outside the image, as the
// library's bitmaps show it, so that every peer delivers the whole view.
void ClearOutside(const Clip& clip, uint8_t* buffer);

}  // namespace vemo_bench
