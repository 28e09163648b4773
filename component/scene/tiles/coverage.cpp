#include "coverage.h"

#include <algorithm>
#include <utility>

namespace vemo::tiles {

bool Coverage::Add(PixelBox box, int32_t width, int32_t height) {
  box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, width), std::min(box.y1, height)};
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return false;
  const auto holds = [&box](const PixelBox& b) {
    return b.x0 <= box.x0 && b.y0 <= box.y0 && b.x1 >= box.x1 && b.y1 >= box.y1;
  };
  // A view read again adds nothing.
  if (std::any_of(boxes_.begin(), boxes_.begin() + count_, holds)) return false;
  boxes_[count_++] = box;
  return count_ == kMaxBoxes || UnionArea({boxes_.data(), count_}) == int64_t{width} * height;
}

int64_t UnionArea(std::span<const PixelBox> boxes) {
  boxes = boxes.first(std::min(boxes.size(), Coverage::kMaxBoxes));
  // Across each band between two consecutive left or right edges, the boxes that span it cover
  // the union of their row ranges.
  std::array<int32_t, 2 * Coverage::kMaxBoxes> edges;
  std::size_t edgeCount = 0;
  for (const PixelBox& b : boxes) {
    edges[edgeCount++] = b.x0;
    edges[edgeCount++] = b.x1;
  }
  std::sort(edges.begin(), edges.begin() + edgeCount);
  edgeCount = static_cast<std::size_t>(std::unique(edges.begin(), edges.begin() + edgeCount) - edges.begin());
  int64_t area = 0;
  std::array<std::pair<int32_t, int32_t>, Coverage::kMaxBoxes> rows;
  for (std::size_t i = 0; i + 1 < edgeCount; ++i) {
    std::size_t rowCount = 0;
    for (const PixelBox& b : boxes) {
      if (b.x0 <= edges[i] && b.x1 >= edges[i + 1] && b.y0 < b.y1) rows[rowCount++] = {b.y0, b.y1};
    }
    std::sort(rows.begin(), rows.begin() + rowCount);
    int64_t covered = 0;
    int32_t end = INT32_MIN;
    for (std::size_t k = 0; k < rowCount; ++k) {
      const auto [y0, y1] = rows[k];
      if (y1 <= end) continue;
      covered += int64_t{y1} - std::max(y0, end);
      end = y1;
    }
    area += covered * (int64_t{edges[i + 1]} - edges[i]);
  }
  return area;
}

}  // namespace vemo::tiles
