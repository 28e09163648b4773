#include "scene/scene_plan.h"

#include "scene/clipping.h"

#include <algorithm>
#include <cmath>

namespace vemo::component {
AxisSpan PlanAxis(double origin, double magnification, int32_t outCount, int32_t imageSize) {
  AxisSpan span;
  const auto centre = [&](int32_t i) { return origin + (static_cast<double>(i) + 0.5) / magnification; };
  const auto guess = [&](double edge) { return (edge - origin) * magnification - 0.5; };
  const CentredRange inside = CentresInside(centre, guess, outCount, imageSize);
  const int32_t first = inside.first, last = inside.end;
  if (last <= first) return span;
  span.first = first;
  span.count = last - first;
  span.start = std::max(0.0, origin + first / magnification);
  span.end = std::min(static_cast<double>(imageSize), origin + last / magnification);
  return span;
}

LevelScale ScaleOf(const RasterInfo& info, int32_t level) {
  if (info.dyadicLevels) {
    const double s = std::ldexp(1.0, -level);
    return {s, s, (1.0 - s) / 2};
  }
  const LevelSize full = info.levels.front();
  const LevelSize size = info.levels[static_cast<size_t>(level)];
  return {static_cast<double>(size.width) / full.width, static_cast<double>(size.height) / full.height};
}

int32_t ChooseLevel(const RasterInfo& info, double magnification) {
  const double needed = magnification * (1.0 - 1e-3);
  int32_t chosen = 0;
  for (size_t k = 1; k < info.levels.size(); ++k) {
    const LevelScale s = ScaleOf(info, static_cast<int32_t>(k));
    if (s.x < needed || s.y < needed) break;
    chosen = static_cast<int32_t>(k);
  }
  return chosen;
}

Resampling ChooseResampling(double levelPixelsPerOutput, double slack) {
  if (levelPixelsPerOutput > 1.0 + slack + 1e-9) return Resampling::Average;
  if (levelPixelsPerOutput < 1.0 - slack - 1e-9) return Resampling::Bilinear;
  return Resampling::Nearest;
}

}  // namespace vemo::component
