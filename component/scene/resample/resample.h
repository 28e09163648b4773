// Resampling from a level's decoded tiles straight into a caller's buffer: samples interleaved
// by pixel in the mosaic's channel order, of the mosaic's sample size, rows rowStride apart.
// Output pixels whose centres fall outside the level get 0 in every sample; bytes past a row's
// last pixel are not touched.
// The buffer and rowStride keep every sample aligned to its size.
#pragma once

#include "axis_map.h"
#include "mosaic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::resample {

struct Output {
  std::byte* data = nullptr;
  std::ptrdiff_t rowStride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The taps of both axes, worked out once for all the rows of one output.
struct ResamplePlan {
  AxisMap x, y;
  Filter filter = Filter::Nearest;
  bool wholeBox = false;              // area averaging over whole level pixels: exact integers
  bool contiguous = false;            // nearest with consecutive columns: rows are copied
  LevelRange xRead, yRead;
  std::vector<int32_t> xNearest, yNearest;
  LinearTaps xLinear, yLinear;
  AreaTaps xArea, yArea;
};

ResamplePlan PlanResample(const AxisMap& x, const AxisMap& y, Filter filter);

// Fills output rows [rowBegin, rowEnd) from `mosaic`, which must hold the plan's read ranges.
// Rows may be filled in any order and on any threads: each row depends on nothing but the input.
void ResampleRows(const ResamplePlan& plan, const Mosaic& mosaic, const Output& out, int32_t rowBegin, int32_t rowEnd);

}  // namespace vemo::resample
