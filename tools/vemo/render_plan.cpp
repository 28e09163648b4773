#include "render_plan.h"

#include "host.h"

#include <algorithm>
#include <cstdint>

namespace vemo_cli {

int FitLevel(int width, int height, int fit) {
  const int longer = std::max(width, height);
  int level = 0;
  while (level > kMinLevel && longer * vemo_host::MagnificationOfLevel(level) > fit) --level;
  return level;
}

int LevelAtOrAbove(int width, int height, int targetWidth, int targetHeight) {
  int level = kMinLevel;
  for (;; level += level == 0 ? 2 : 1) {  // level 1 is level 0's magnification
    const vemo_host::BitmapSize size = vemo_host::BitmapSizeAt(width, height, level);
    if (level == kMaxLevel || (size.scaledWidth >= targetWidth && size.scaledHeight >= targetHeight)) return level;
  }
}

int HeightForWidth(int width, int height, int targetWidth) {
  const int64_t scaled = (static_cast<int64_t>(height) * targetWidth * 2 + width) / (2 * static_cast<int64_t>(width));
  return static_cast<int>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}

std::vector<Band> RowBands(int height, int level) {
  constexpr int64_t kBands = 50;
  constexpr int64_t kMinRows = 64;
  const int64_t rows = vemo_host::BitmapSizeAt(1, height, level).scaledHeight;
  // Output rows per source row (level >= 2) or source rows per output row (level <= 0): both
  // powers of two, so a band of a multiple of `grid` output rows covers whole source rows.
  const int shift = level <= 0 ? -level : level - 1;
  if (level >= 2 && shift >= 40) return {{0, height, 0, static_cast<int>(rows)}};  // a few source rows at most
  const int64_t step = std::max(level >= 2 ? int64_t{1} << shift : 1, kMinRows);
  const int64_t bandRows = ((rows + kBands - 1) / kBands + step - 1) / step * step;
  if (bandRows >= rows) return {{0, height, 0, static_cast<int>(rows)}};
  // bandRows < rows = floor(height x m), so a band's source rows stay below height.
  const int64_t sourcePerBand = level >= 2 ? bandRows >> shift : bandRows << shift;
  std::vector<Band> bands;
  for (int64_t first = 0, y = 0; first < rows; first += bandRows, y += sourcePerBand) {
    const bool last = first + bandRows >= rows;
    bands.push_back({static_cast<int>(y), static_cast<int>(last ? height - y : sourcePerBand), static_cast<int>(first),
                     static_cast<int>(last ? rows - first : bandRows)});
  }
  return bands;
}

}  // namespace vemo_cli
