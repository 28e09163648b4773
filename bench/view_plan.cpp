#include "view_plan.h"

#include "host.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>

namespace vemo_bench {

int FactorOf(int level) { return 1 << -level; }

int OutWidth() {
  static const int width = static_cast<int>(vemo_host::BitmapSizeAt(kViewWidth, kViewHeight, 0).dibWidth);
  return width;
}

namespace {

// A start on one axis: inside [0, image - window] when the window fits, else in
// [image - window, 0] so the window still covers the whole image.
int RandomStart(std::mt19937& random, int image, int window, int factor) {
  const int lo = std::min(0, image - window);
  const int hi = std::max(0, image - window);
  std::uniform_int_distribution<int> steps(0, (hi - lo) / factor);
  return lo + steps(random) * factor;
}

}  // namespace

std::vector<View> RandomViews(int imageWidth, int imageHeight, int level, int count, uint32_t seed) {
  std::mt19937 random(seed);
  const int f = FactorOf(level);
  std::vector<View> views;
  std::set<std::pair<int, int>> seen;
  // Small images at low levels have few distinct positions; stop trying after a while.
  for (int tries = 0; static_cast<int>(views.size()) < count && tries < count * 100; ++tries) {
    const int x = RandomStart(random, imageWidth, OutWidth() * f, f);
    const int y = RandomStart(random, imageHeight, OutHeight() * f, f);
    if (seen.insert({x, y}).second) views.push_back({x, y, level});
  }
  return views;
}

Clip ClipView(const View& view, int imageWidth, int imageHeight) {
  const int f = FactorOf(view.level);
  const int x0 = std::max(view.x, 0);
  const int y0 = std::max(view.y, 0);
  const int x1 = std::min(view.x + OutWidth() * f, imageWidth);
  const int y1 = std::min(view.y + OutHeight() * f, imageHeight);
  Clip c{};
  c.x = x0;
  c.y = y0;
  c.width = x1 - x0;
  c.height = y1 - y0;
  c.outX = (x0 - view.x) / f;
  c.outY = (y0 - view.y) / f;
  // An edge that cuts a factor-sized cell still yields that output pixel.
  c.outWidth = std::min(OutWidth() - c.outX, (c.width + f - 1) / f);
  c.outHeight = std::min(OutHeight() - c.outY, (c.height + f - 1) / f);
  return c;
}

void ClearOutside(const Clip& clip, uint8_t* buffer) {
  const bool empty = clip.empty();
  const int top = empty ? OutHeight() : clip.outY;
  const int bottom = empty ? OutHeight() : clip.outY + clip.outHeight;
  const size_t stride = static_cast<size_t>(OutStride());
  std::memset(buffer, 0, top * stride);
  std::memset(buffer + bottom * stride, 0, (OutHeight() - bottom) * stride);
  if (clip.outX == 0 && clip.outWidth == OutWidth()) return;
  for (int r = top; r < bottom; ++r) {
    uint8_t* row = buffer + r * stride;
    std::memset(row, 0, static_cast<size_t>(clip.outX) * 3);
    std::memset(row + (clip.outX + clip.outWidth) * 3, 0, (OutWidth() - clip.outX - clip.outWidth) * 3);
  }
}

}  // namespace vemo_bench
