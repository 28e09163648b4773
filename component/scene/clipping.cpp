#include "scene/clipping.h"

#include <cstring>

namespace vemo::component {

void FillBackgroundRow(std::byte* row, std::ptrdiff_t pixelBytes, int32_t width, int32_t first, int32_t count,
                       bool rowInside) {
  const auto bytes = [&](int32_t pixels) { return static_cast<std::size_t>(pixels * pixelBytes); };
  if (!rowInside || count == 0) {
    std::memset(row, 0, bytes(width));
    return;
  }
  std::memset(row, 0, bytes(first));
  std::memset(row + (first + count) * pixelBytes, 0, bytes(width - first - count));
}

}  // namespace vemo::component
