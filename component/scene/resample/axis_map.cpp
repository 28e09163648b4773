#include "axis_map.h"

#include "scene/clipping.h"

#include <algorithm>
#include <cmath>

namespace vemo::resample {
namespace {

int32_t ClampIndex(double v, int32_t size) {
  if (!(v >= 0)) return 0;
  if (v >= size - 1) return size - 1;
  return static_cast<int32_t>(v);
}

double Low(const AxisMap& map, int32_t i) { return std::max(0.0, map.start + i * map.step); }
double High(const AxisMap& map, int32_t i) { return std::min(double(map.size), map.start + (i + 1) * map.step); }
double Centre(const AxisMap& map, int32_t i) { return map.start + (i + 0.5) * map.step; }

}  // namespace

AxisMap MapAxis(double start, double step, int32_t outputs, int32_t size) {
  AxisMap map{start, step, size, 0, 0};
  if (!(step > 0) || size <= 0 || outputs <= 0) return map;
  const auto centre = [&](int32_t i) { return Centre(map, i); };
  const auto guess = [&](double edge) { return (edge - start) / step - 0.5; };
  const component::CentredRange inside = component::CentresInside(centre, guess, outputs, size);
  map.first = inside.first;
  map.count = inside.end - inside.first;
  return map;
}

std::vector<int32_t> NearestTaps(const AxisMap& map) {
  std::vector<int32_t> taps(static_cast<std::size_t>(map.count));
  for (int32_t k = 0; k < map.count; ++k) taps[k] = ClampIndex(std::floor(Centre(map, map.first + k)), map.size);
  return taps;
}

LinearTaps BilinearTaps(const AxisMap& map) {
  LinearTaps taps;
  for (int32_t k = 0; k < map.count; ++k) {
    // Level pixel centres lie at k + 0.5; beyond the outermost centres the edge pixel holds.
    const double v = Centre(map, map.first + k) - 0.5;
    int32_t lo = ClampIndex(std::floor(v), map.size);
    double fraction = v - lo;
    if (v < 0 || lo == map.size - 1) fraction = 0;
    const int32_t hi = std::min(lo + 1, map.size - 1);
    taps.lo.push_back(lo);
    taps.hi.push_back(hi);
    taps.hiWeight.push_back(static_cast<float>(fraction));
    taps.loWeight.push_back(static_cast<float>(1 - fraction));
  }
  return taps;
}

AreaTaps AverageTaps(const AxisMap& map) {
  AreaTaps taps;
  for (int32_t k = 0; k < map.count; ++k) {
    const double lo = Low(map, map.first + k), hi = High(map, map.first + k);
    const int32_t a = ClampIndex(std::floor(lo), map.size);
    const int32_t b = std::max(a + 1, std::min(map.size, static_cast<int32_t>(std::ceil(hi))));
    taps.first.push_back(a);
    taps.count.push_back(b - a);
    taps.offset.push_back(static_cast<int32_t>(taps.weight.size()));
    const double span = hi - lo;
    for (int32_t p = a; p < b; ++p) {
      const double share = std::min<double>(p + 1, hi) - std::max<double>(p, lo);
      taps.weight.push_back(span > 0 ? static_cast<float>(share / span) : 1.0f / static_cast<float>(b - a));
    }
  }
  return taps;
}

bool IsWholeBox(const AxisMap& map) {
  const double step = map.step;
  if (!(step >= 1) || step > 64 || step != std::floor(step) || map.start != std::floor(map.start)) return false;
  const auto whole = static_cast<uint32_t>(step);
  return (whole & (whole - 1)) == 0;
}

}  // namespace vemo::resample
