#include "kernels.h"

#include <vector>

namespace vemo::resample {

// Area averaging over whole level pixels in integers: each output is the rounded mean of the
// level pixels in its window (clipped to the level at the edges), exactly.
template <typename Sample>
void BoxRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  const std::size_t samples = static_cast<std::size_t>(plan.xRead.hi - lo) * mosaic.channels;
  std::vector<std::byte> scratch(samples * sizeof(Sample));
  std::vector<uint32_t> sums(samples);
  WithChannels(mosaic.channels, [&](auto channels) {
    constexpr int32_t kC = decltype(channels)::value;
    const int32_t c = kC ? kC : mosaic.channels;
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const auto t = static_cast<std::size_t>(j - plan.y.first);
      const int32_t y0 = plan.yArea.first[t], ny = plan.yArea.count[t];
      uint32_t* sum = sums.data();
      std::fill(sums.begin(), sums.end(), 0u);
      for (int32_t y = y0; y < y0 + ny; ++y) {
        const auto* in = reinterpret_cast<const Sample*>(RowRun(mosaic, y, lo, plan.xRead.hi, scratch.data()));
        for (std::size_t s = 0; s < samples; ++s) sum[s] += in[s];
      }
      auto* out = rows.Target<Sample>(j);
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const int32_t nx = plan.xArea.count[kk];
        const uint32_t* window = sum + std::ptrdiff_t{plan.xArea.first[kk] - lo} * c;
        const auto pixels = static_cast<uint32_t>(nx * ny);
        // Full windows hold a power of two of pixels: a shift, not a division.
        const bool power = (pixels & (pixels - 1)) == 0;
        const int shift = __builtin_ctz(pixels);
        for (int32_t b = 0; b < c; ++b) {
          uint32_t total = 0;
          for (int32_t p = 0; p < nx; ++p) total += window[p * c + b];
          total += pixels / 2;
          out[k * c + b] = static_cast<Sample>(power ? total >> shift : total / pixels);
        }
      }
    }
  });
}

template void BoxRows<uint8_t>(const KernelRows&);
template void BoxRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
