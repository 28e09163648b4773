#include "resample.h"

#include "kernels.h"
#include "scene/clipping.h"

#include <algorithm>

namespace vemo::resample {
namespace {

template <typename Sample>
void RunKernel(const ResamplePlan& plan, const Mosaic& mosaic, const Output& out, int32_t begin, int32_t end) {
  const KernelRows rows{plan, mosaic, out, begin, end};
  switch (plan.filter) {
    case Filter::Nearest: NearestRows<Sample>(rows); break;
    case Filter::Bilinear: BilinearRows<Sample>(rows); break;
    case Filter::Area:
      if (plan.wholeBox) {
        BoxRows<Sample>(rows);
      } else {
        AreaRows<Sample>(rows);
      }
      break;
  }
}

LevelRange ReadOf(const std::vector<int32_t>& nearest) {
  return nearest.empty() ? LevelRange{} : LevelRange{nearest.front(), nearest.back() + 1};
}

LevelRange ReadOf(const LinearTaps& taps) {
  return taps.lo.empty() ? LevelRange{} : LevelRange{taps.lo.front(), taps.hi.back() + 1};
}

LevelRange ReadOf(const AreaTaps& taps) {
  return taps.first.empty() ? LevelRange{} : LevelRange{taps.first.front(), taps.first.back() + taps.count.back()};
}

// Both axes' taps of one filter, and the level pixels they read.
template <typename Taps>
void SetTaps(Taps (*tapsOf)(const AxisMap&), Taps* x, Taps* y, ResamplePlan* plan) {
  *x = tapsOf(plan->x);
  *y = tapsOf(plan->y);
  plan->xRead = ReadOf(*x);
  plan->yRead = ReadOf(*y);
}

}  // namespace

ResamplePlan PlanResample(const AxisMap& x, const AxisMap& y, Filter filter) {
  ResamplePlan plan;
  plan.x = x;
  plan.y = y;
  plan.filter = filter;
  // Taps never fall along an axis, so the first and the last bound what the plan reads.
  switch (filter) {
    case Filter::Nearest:
      SetTaps(NearestTaps, &plan.xNearest, &plan.yNearest, &plan);
      plan.contiguous = true;
      for (std::size_t k = 1; k < plan.xNearest.size(); ++k) {
        if (plan.xNearest[k] != plan.xNearest[0] + static_cast<int32_t>(k)) plan.contiguous = false;
      }
      break;
    case Filter::Bilinear:
      SetTaps(BilinearTaps, &plan.xLinear, &plan.yLinear, &plan);
      break;
    case Filter::Area:
      SetTaps(AverageTaps, &plan.xArea, &plan.yArea, &plan);
      plan.wholeBox = IsWholeBox(x) && IsWholeBox(y);
      break;
  }
  return plan;
}

void ResampleRows(const ResamplePlan& plan, const Mosaic& mosaic, const Output& out, int32_t rowBegin, int32_t rowEnd) {
  rowBegin = std::max(rowBegin, 0);
  rowEnd = std::min(rowEnd, out.height);
  const std::ptrdiff_t pixelBytes = std::ptrdiff_t{mosaic.channels} * mosaic.sampleBytes;
  for (int32_t j = rowBegin; j < rowEnd; ++j) {
    component::FillBackgroundRow(out.data + j * out.rowStride, pixelBytes, out.width, plan.x.first, plan.x.count,
                                 j >= plan.y.first && j < plan.y.first + plan.y.count);
  }
  if (plan.x.count == 0) return;
  const int32_t begin = std::max(rowBegin, plan.y.first);
  const int32_t end = std::min(rowEnd, plan.y.first + plan.y.count);
  if (begin >= end) return;
  if (mosaic.sampleBytes == 1) {
    RunKernel<uint8_t>(plan, mosaic, out, begin, end);
  } else {
    RunKernel<uint16_t>(plan, mosaic, out, begin, end);
  }
}

}  // namespace vemo::resample
