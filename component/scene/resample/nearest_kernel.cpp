#include "kernels.h"

#include <vector>

namespace vemo::resample {

template <typename Sample>
void NearestRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  std::vector<std::byte> scratch(rows.ReadSamples() * sizeof(Sample));
  WithChannels(mosaic.channels, [&](auto c) {
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const int32_t y = plan.yNearest[static_cast<std::size_t>(j - plan.y.first)];
      auto* out = rows.Target<Sample>(j);
      if (plan.contiguous) {
        CopyRowRun(mosaic, y, plan.xNearest[0], plan.xNearest[0] + plan.x.count, reinterpret_cast<std::byte*>(out));
        continue;
      }
      const auto* in = reinterpret_cast<const Sample*>(RowRun(mosaic, y, lo, plan.xRead.hi, scratch.data()));
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const Sample* pixel = in + std::ptrdiff_t{plan.xNearest[static_cast<std::size_t>(k)] - lo} * c;
        for (int32_t b = 0; b < c; ++b) out[k * c + b] = pixel[b];
      }
    }
  });
}

template void NearestRows<uint8_t>(const KernelRows&);
template void NearestRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
