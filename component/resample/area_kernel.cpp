#include "kernels.h"

#include <vector>

namespace vemo::resample {

// Area averaging with fractional windows: each level pixel weighs by its share of the output's
// window, first down the rows into one row of sums, then along it.
template <typename Sample>
void AreaRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  const std::size_t samples = static_cast<std::size_t>(plan.xRead.hi - lo) * mosaic.channels;
  std::vector<std::byte> scratch(samples * sizeof(Sample));
  std::vector<float> sums(samples);
  WithChannels(mosaic.channels, [&](auto channels) {
    constexpr int32_t kC = decltype(channels)::value;
    const int32_t c = kC ? kC : mosaic.channels;
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const auto t = static_cast<std::size_t>(j - plan.y.first);
      const int32_t y0 = plan.yArea.first[t], ny = plan.yArea.count[t];
      const float* wy = plan.yArea.weight.data() + plan.yArea.offset[t];
      float* sum = sums.data();
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int32_t r = 0; r < ny; ++r) {
        const auto* in = reinterpret_cast<const Sample*>(RowRun(mosaic, y0 + r, lo, plan.xRead.hi, scratch.data()));
        const float w = wy[r];
        for (std::size_t s = 0; s < samples; ++s) sum[s] += w * float(in[s]);
      }
      auto* out = rows.Target<Sample>(j);
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const int32_t nx = plan.xArea.count[kk];
        const float* window = sum + std::ptrdiff_t{plan.xArea.first[kk] - lo} * c;
        const float* wx = plan.xArea.weight.data() + plan.xArea.offset[kk];
        for (int32_t b = 0; b < c; ++b) {
          float total = 0;
          for (int32_t p = 0; p < nx; ++p) total += wx[p] * window[p * c + b];
          out[k * c + b] = RoundSample<Sample>(total);
        }
      }
    }
  });
}

template void AreaRows<uint8_t>(const KernelRows&);
template void AreaRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
