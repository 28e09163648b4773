#include "render/dib_copy.h"

#include "numeric.h"

#include <algorithm>
#include <cstring>

void CopyDecodedRows(const DecodeRequest& request, const DibTarget& target) {
  const auto* source = static_cast<const uint8_t*>(request.buffer);
  if (source == nullptr || target.bits == nullptr || target.width <= 0 || target.height <= 0) return;
  const int32_t bytesPerSample = BytesPerSample(request.sampleType);
  const int32_t bands = request.outputBands;
  // Only 8-bit grey or blue-green-red rows can be shown as they are.
  if (bytesPerSample != 1 || (bands != 1 && bands < 3)) return;
  const int64_t bufferColumns = RoundToInt32(request.sceneRect.width);
  const int64_t bufferRows = RoundToInt32(request.sceneRect.height);
  if (bufferColumns <= 0 || bufferRows <= 0 || bufferColumns * bands > request.rowStride) return;

  const int64_t columns = std::min<int64_t>(target.width, bufferColumns);
  const int64_t rows = std::min<int64_t>(target.height, bufferRows);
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
