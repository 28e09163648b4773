#include "kernels.h"

#include <vector>

namespace vemo::resample {

template <typename Sample>
void BilinearRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  const std::size_t samples = rows.ReadSamples();
  std::vector<std::byte> scratchTop(samples * sizeof(Sample)), scratchBottom(samples * sizeof(Sample));
  std::vector<float> blend(samples);
  WithChannels(mosaic.channels, [&](auto c) {
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const auto t = static_cast<std::size_t>(j - plan.y.first);
      const auto* top = reinterpret_cast<const Sample*>(
          RowRun(mosaic, plan.yLinear.lo[t], lo, plan.xRead.hi, scratchTop.data()));
      const auto* bottom = reinterpret_cast<const Sample*>(
          RowRun(mosaic, plan.yLinear.hi[t], lo, plan.xRead.hi, scratchBottom.data()));
      const float wTop = plan.yLinear.loWeight[t], wBottom = plan.yLinear.hiWeight[t];
      float* mixed = blend.data();
      for (std::size_t s = 0; s < samples; ++s) mixed[s] = wTop * float(top[s]) + wBottom * float(bottom[s]);
      auto* out = rows.Target<Sample>(j);
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const float* left = mixed + std::ptrdiff_t{plan.xLinear.lo[kk] - lo} * c;
        const float* right = mixed + std::ptrdiff_t{plan.xLinear.hi[kk] - lo} * c;
        const float wLeft = plan.xLinear.loWeight[kk], wRight = plan.xLinear.hiWeight[kk];
        for (int32_t b = 0; b < c; ++b) out[k * c + b] = RoundSample<Sample>(wLeft * left[b] + wRight * right[b]);
      }
    }
  });
}

template void BilinearRows<uint8_t>(const KernelRows&);
template void BilinearRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
