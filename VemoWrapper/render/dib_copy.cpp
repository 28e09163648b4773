#include "render/dib_copy.h"

#include "numeric.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixels of a `width` x `height` target that the buffer holds; none when its rows are not
// 8-bit grey or blue-green-red, which cannot be shown as they are.
struct Extent {
  int64_t columns = 0;
  int64_t rows = 0;
};

Extent CopiedExtent(const DecodeRequest& request, int32_t width, int32_t height) {
  const int32_t bands = request.outputBands;
  if (request.buffer == nullptr || width <= 0 || height <= 0 || BytesPerSample(request.sampleType) != 1 ||
      (bands != 1 && bands < 3)) {
    return {};
  }
  const int64_t bufferColumns = RoundToInt32(request.sceneRect.width);
  const int64_t bufferRows = RoundToInt32(request.sceneRect.height);
  if (bufferColumns <= 0 || bufferRows <= 0 || bufferColumns * bands > request.rowStride) return {};
  return {std::min<int64_t>(width, bufferColumns), std::min<int64_t>(height, bufferRows)};
}

}  // namespace

bool CopyFillsDib(const DecodeRequest& request, int32_t width, int32_t height) {
  const Extent extent = CopiedExtent(request, width, height);
  return extent.columns > 0 && extent.columns == width && extent.rows == height;
}

void CopyDecodedRows(const DecodeRequest& request, const DibTarget& target) {
  if (target.bits == nullptr) return;
  const auto* source = static_cast<const uint8_t*>(request.buffer);
  const int32_t bands = request.outputBands;
  const auto [columns, rows] = CopiedExtent(request, target.width, target.height);
  const int64_t dibStride = int64_t{target.width} * 3;
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* in = source + r * request.rowStride;
    uint8_t* out = target.bits + (target.height - 1 - r) * dibStride;
    if (bands == 3) {
      std::memcpy(out, in, static_cast<size_t>(columns * 3));
    } else if (bands == 1) {
      for (int64_t n = 0; n < columns; ++n) out[3 * n] = out[3 * n + 1] = out[3 * n + 2] = in[n];
    } else {
      for (int64_t n = 0; n < columns; ++n) std::memcpy(out + 3 * n, in + n * bands, 3);
    }
  }
}
