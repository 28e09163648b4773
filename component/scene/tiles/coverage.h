// Which pixels of a tile views have read, as the rectangles they read. A tile counts as read all
// over only when the union of those rectangles is the whole tile: the pixels a view shares with
// its neighbours (a Deep Zoom grid's overlap) are not counted twice, so a tile is never taken for
// read while a view that needs some of its own pixels is still to come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vemo::tiles {

// A rectangle of a tile's pixels, [x0, x1) x [y0, y1).
struct PixelBox {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Coverage {
 public:
  // Rectangles noted before the tile is taken for read all over regardless: many more than the
  // views that a grid's tile straddles, few enough that checking stays quick.
  static constexpr std::size_t kMaxBoxes = 16;

  // Notes `box` (clipped to the width x height tile) and says whether every pixel of the tile has
  // now been read, or kMaxBoxes rectangles have been noted.
  bool Add(PixelBox box, int32_t width, int32_t height);

 private:
  std::array<PixelBox, kMaxBoxes> boxes_{};
  std::size_t count_ = 0;
};

// The number of pixels in the union of `boxes`, at most Coverage::kMaxBoxes of them (the rest are
// not counted).
int64_t UnionArea(std::span<const PixelBox> boxes);

}  // namespace vemo::tiles
