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

int32_t HalvingsOf(LevelSize full, LevelSize size) {
  const auto either = [](int64_t whole, int32_t k, int64_t side) {
    return side == (whole >> k) || side == ((whole + (int64_t{1} << k) - 1) >> k);
  };
  for (int32_t k = 1; k < 31 && (full.width >> k) + (full.height >> k) > 0; ++k) {
    if (either(full.width, k, size.width) && either(full.height, k, size.height)) return k;
  }
  return 0;
}

LevelScale ScaleOf(const RasterInfo& info, int32_t level) {
  if (info.dyadicLevels) {
    const double s = std::ldexp(1.0, -level);
    return {s, s, (1.0 - s) / 2};
  }
  const LevelSize full = info.levels.front();
  const LevelSize size = info.levels[static_cast<size_t>(level)];
  // An overview of the image halved k times, whichever way its maker rounded, is that halving:
  // its pixel j covers image pixels [j 2^k, (j + 1) 2^k), so a view at 2^-k shows it pixel for
  // pixel rather than stretched by its rounded size.
  if (const int32_t k = level > 0 ? HalvingsOf(full, size) : 0; k > 0) {
    const double s = std::ldexp(1.0, -k);
    return {s, s, 0};
  }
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
