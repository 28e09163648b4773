#include "kernels.h"

#include <vector>

namespace vemo::resample {
namespace {

// Both area kernels: each output row sums its window's level rows into one row of sums (each
// level row weighted by `rowWeight`), then `finish` turns the window of sums under every output
// pixel into its samples.
template <typename Sample, typename Sum, typename RowWeight, typename Finish>
void SumWindows(const KernelRows& rows, RowWeight rowWeight, Finish finish) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  const std::size_t samples = rows.ReadSamples();
  std::vector<std::byte> scratch(samples * sizeof(Sample));
  std::vector<Sum> sums(samples);
  WithChannels(mosaic.channels, [&](auto c) {
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const auto t = static_cast<std::size_t>(j - plan.y.first);
      const int32_t y0 = plan.yArea.first[t], ny = plan.yArea.count[t];
      Sum* sum = sums.data();
      std::fill(sums.begin(), sums.end(), Sum{0});
      for (int32_t r = 0; r < ny; ++r) {
        const auto* in = reinterpret_cast<const Sample*>(RowRun(mosaic, y0 + r, lo, plan.xRead.hi, scratch.data()));
        const Sum w = rowWeight(t, r);
        for (std::size_t s = 0; s < samples; ++s) sum[s] += w * Sum(in[s]);
      }
      auto* out = rows.Target<Sample>(j);
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const Sum* window = sum + std::ptrdiff_t{plan.xArea.first[kk] - lo} * c;
        for (int32_t b = 0; b < c; ++b) out[k * c + b] = finish(kk, ny, window + b, c);
      }
    }
  });
}

}  // namespace

// Fractional windows: each level pixel weighs by its share of the output's window.
template <typename Sample>
void AreaRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  SumWindows<Sample, float>(
      rows, [&](std::size_t t, int32_t r) { return plan.yArea.weight[static_cast<std::size_t>(plan.yArea.offset[t] + r)]; },
      [&](std::size_t k, int32_t, const float* window, int32_t c) {
        const int32_t nx = plan.xArea.count[k];
        const float* wx = plan.xArea.weight.data() + plan.xArea.offset[k];
        float total = 0;
        for (int32_t p = 0; p < nx; ++p) total += wx[p] * window[p * c];
        return RoundSample<Sample>(total);
      });
}

// Whole level pixels, in integers: each output is the rounded mean of the level pixels in its
// window (clipped to the level at the edges), exactly.
template <typename Sample>
void BoxRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  SumWindows<Sample, uint32_t>(
      rows, [](std::size_t, int32_t) { return uint32_t{1}; },
      [&](std::size_t k, int32_t ny, const uint32_t* window, int32_t c) {
        const int32_t nx = plan.xArea.count[k];
        const auto pixels = static_cast<uint32_t>(nx * ny);
        uint32_t total = pixels / 2;
        for (int32_t p = 0; p < nx; ++p) total += window[p * c];
        // Full windows hold a power of two of pixels: a shift, not a division.
        const bool power = (pixels & (pixels - 1)) == 0;
        return static_cast<Sample>(power ? total >> __builtin_ctz(pixels) : total / pixels);
      });
}

template void AreaRows<uint8_t>(const KernelRows&);
template void AreaRows<uint16_t>(const KernelRows&);
template void BoxRows<uint8_t>(const KernelRows&);
template void BoxRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
