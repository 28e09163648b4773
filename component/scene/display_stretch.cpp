#include "scene/display_stretch.h"

#include "core/read_damage.h"
#include "core/reason.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace vemo::component {

DisplayStretch::DisplayStretch(double low, double high)
    // A flat image keeps a ramp one unit wide, so its single value shows at full brightness.
    : low_(low), scale_(255.0 / ((high > low ? high : low + 1) - low)) {}

std::optional<DisplayStretch> DisplayStretch::Measure(RasterBackend& backend) {
  const RasterInfo& info = backend.Info();
  const int32_t level = static_cast<int32_t>(info.levels.size()) - 1;
  const LevelSize size = info.levels.back();
  const double shrink = std::max(1.0, std::max(size.width, size.height) / 512.0);
  WindowRead read;
  read.level = level;
  read.width = size.width;
  read.height = size.height;
  read.outWidth = std::max(1, static_cast<int32_t>(size.width / shrink));
  read.outHeight = std::max(1, static_cast<int32_t>(size.height / shrink));
  read.xStep = read.width / read.outWidth;
  read.yStep = read.height / read.outHeight;
  std::vector<int32_t> bands(info.bandCount);
  std::iota(bands.begin(), bands.end(), 0);
  read.bands = bands.data();
  read.bandCount = info.bandCount;
  read.format = SampleFormat::Float32;
  std::vector<float> samples(static_cast<size_t>(read.outWidth) * read.outHeight * info.bandCount);
  read.data = reinterpret_cast<std::byte*>(samples.data());
  read.bandSpacing = sizeof(float);
  read.pixelSpacing = read.bandSpacing * info.bandCount;
  read.lineSpacing = read.pixelSpacing * read.outWidth;
  // Parts that do not decode are zeros here: then zeros are left out of the range, which moves
  // it only where 0 was its end, and 0 still shows as black.
  ReadDamage damage;
  read.damage = &damage;
  if (!backend.ReadWindow(read)) return std::nullopt;
  if (damage.AllLost()) {
    const std::string summary = damage.Summary("the sample of the image");
    Fail("%s", summary.c_str());
    return std::nullopt;
  }
  const bool zerosUnsure = damage.DamagedParts() > 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (float v : samples) {
    if (std::isnan(v) || (zerosUnsure && v == 0)) continue;
    low = std::min(low, static_cast<double>(v));
    high = std::max(high, static_cast<double>(v));
  }
  if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return DisplayStretch(0, 255);
  return DisplayStretch(low, high);
}

uint8_t DisplayStretch::Apply(float v) const {
  const double t = (static_cast<double>(v) - low_) * scale_;
  if (!(t > 0)) return 0;
  if (t >= 255) return 255;
  return static_cast<uint8_t>(std::floor(t + 0.5));
}

}  // namespace vemo::component
