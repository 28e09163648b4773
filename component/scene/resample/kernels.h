// The four resampling kernels behind ResampleRows (the two area averages share a file). Each
// fills the mapped columns of output rows [begin, end), all inside the plan's mapped rows. Loops
// run over contiguous runs of samples so that the compiler vectorises them.
#pragma once

#include "resample.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace vemo::resample {

struct KernelRows {
  const ResamplePlan& plan;
  const Mosaic& mosaic;
  const Output& out;
  int32_t begin;
  int32_t end;

  // Samples in one row of the level columns the plan reads.
  std::size_t ReadSamples() const {
    return static_cast<std::size_t>(plan.xRead.hi - plan.xRead.lo) * static_cast<std::size_t>(mosaic.channels);
  }

  // Output row j from its first mapped pixel on.
  template <typename Sample>
  Sample* Target(int32_t j) const {
    return reinterpret_cast<Sample*>(out.data + j * out.rowStride) +
           std::ptrdiff_t{plan.x.first} * mosaic.channels;
  }
};

template <typename Sample> void NearestRows(const KernelRows& rows);
template <typename Sample> void BilinearRows(const KernelRows& rows);
template <typename Sample> void BoxRows(const KernelRows& rows);
template <typename Sample> void AreaRows(const KernelRows& rows);

// Calls f with the channel count: a compile-time constant (std::integral_constant) for the
// common counts, a plain int32_t for the others, so that the per-pixel loops over channels unroll.
template <typename F>
void WithChannels(int32_t channels, F&& f) {
  switch (channels) {
    case 1: f(std::integral_constant<int32_t, 1>{}); break;
    case 3: f(std::integral_constant<int32_t, 3>{}); break;
    case 4: f(std::integral_constant<int32_t, 4>{}); break;
    default: f(channels); break;
  }
}

// A blend of samples rounded half up. Area and bilinear weights are convex, so a blend stays
// within its samples' range (float rounding moves it far less than half a unit): no clamp is
// needed, and without one the loops vectorise.
template <typename Sample>
inline Sample RoundSample(float v) {
  return static_cast<Sample>(static_cast<int32_t>(v + 0.5f));
}

}  // namespace vemo::resample
