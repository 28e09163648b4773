#include "coverage.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vemo::tiles {

bool Coverage::Add(PixelBox box, int32_t width, int32_t height) {
  box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, width), std::min(box.y1, height)};
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return false;
  const auto holds = [&box](const PixelBox& b) {
    return b.x0 <= box.x0 && b.y0 <= box.y0 && b.x1 >= box.x1 && b.y1 >= box.y1;
  };
  // A view read again adds nothing.
  if (std::any_of(boxes_.begin(), boxes_.end(), holds)) return false;
  try {
    boxes_.push_back(box);
    return boxes_.size() >= kMaxBoxes || UnionArea(boxes_) == int64_t{width} * height;
  } catch (const std::bad_alloc&) {
    return false;   // short of memory the tile stays among those being read: kept the longer
  }
}

int64_t UnionArea(const std::vector<PixelBox>& boxes) {
  // Across each band between two consecutive left or right edges, the boxes that span it cover
  // the union of their row ranges.
  std::vector<int32_t> xs;
  for (const PixelBox& b : boxes) xs.insert(xs.end(), {b.x0, b.x1});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  int64_t area = 0;
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    rows.clear();
    for (const PixelBox& b : boxes) {
      if (b.x0 <= xs[i] && b.x1 >= xs[i + 1] && b.y0 < b.y1) rows.emplace_back(b.y0, b.y1);
    }
    std::sort(rows.begin(), rows.end());
    int64_t covered = 0;
    int32_t end = INT32_MIN;
    for (const auto& [y0, y1] : rows) {
      if (y1 <= end) continue;
      covered += y1 - std::max(y0, end);
      end = y1;
    }
    area += covered * (xs[i + 1] - xs[i]);
  }
  return area;
}

}  // namespace vemo::tiles
