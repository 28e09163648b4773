// How output pixels along one axis map onto a level's pixels, and the taps each filter reads.
//
// Output pixel i covers level coordinates [start + i * step, start + (i + 1) * step): with a scene
// whose near corner is x0 at magnification m, on a level of scale s (level pixels per
// full-resolution pixel), start = x0 * s and step = s / m. Pixel k of the level covers [k, k + 1).
#pragma once

#include <cstdint>
#include <vector>

namespace vemo::resample {

enum class Filter { Nearest, Area, Bilinear };

struct AxisMap {
  double start = 0;
  double step = 1;
  int32_t size = 0;     // the level's pixels along the axis
  int32_t first = 0;    // output pixels [first, first + count) have their centres in the level;
  int32_t count = 0;    // the others are background
};

AxisMap MapAxis(double start, double step, int32_t outputs, int32_t size);

// Level pixels [lo, hi) that the filter reads for the mapped outputs; empty when count is 0.
struct LevelRange {
  int32_t lo = 0;
  int32_t hi = 0;
};

// Per mapped output (index i - first): the level pixel it shows.
std::vector<int32_t> NearestTaps(const AxisMap& map);

// Per mapped output: the two level pixels it blends, the weight of the second, and the weight
// of the first (1 - that, kept so that every kernel blends alike).
struct LinearTaps {
  std::vector<int32_t> lo, hi;
  std::vector<float> loWeight, hiWeight;
};
LinearTaps BilinearTaps(const AxisMap& map);

// Per mapped output: level pixels [first[k], first[k] + count[k]) with weights
// weight[offset[k] ..], the share of each in the output's window clipped to the level (summing to 1).
struct AreaTaps {
  std::vector<int32_t> first, count, offset;
  std::vector<float> weight;
};
AreaTaps AverageTaps(const AxisMap& map);

// Whether outputs cover whole level pixels: an integral start and a step that is a power of two
// up to 64 (so that 16-bit sums of a window fit 32 bits).
bool IsWholeBox(const AxisMap& map);

}  // namespace vemo::resample
