#include "scene/display_stretch.h"

#include "core/read_damage.h"
#include "core/reason.h"
#include "scene/pool/work_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace vemo::component {
namespace {

// Appends the finite samples of a Float32 display read of every band, `out` pixels a side
// covering [x, x + width) x [y, y + height) of the level. Parts that do not decode are zeros
// here: then zeros are left out, which moves the range only where 0 was its end, and 0 still
// shows as black. False when no part of the window decodes.
bool ReadSample(RasterBackend& backend, int32_t level, double x, double y, double width, double height,
                int32_t outWidth, int32_t outHeight, std::vector<float>* valid) {
  const int32_t bandCount = backend.Info().bandCount;
  std::vector<int32_t> bands(static_cast<size_t>(bandCount));
  std::iota(bands.begin(), bands.end(), 0);
  WindowRead read;
  read.level = level;
  read.x = read.xStart = x;
  read.y = read.yStart = y;
  read.width = width;
  read.height = height;
  read.outWidth = outWidth;
  read.outHeight = outHeight;
  read.xStep = width / outWidth;
  read.yStep = height / outHeight;
  read.bands = bands.data();
  read.bandCount = bandCount;
  read.format = SampleFormat::Float32;
  read.shown = true;
  std::vector<float> samples(static_cast<size_t>(outWidth) * outHeight * bandCount);
  read.data = reinterpret_cast<std::byte*>(samples.data());
  read.bandSpacing = sizeof(float);
  read.pixelSpacing = read.bandSpacing * bandCount;
  read.lineSpacing = read.pixelSpacing * outWidth;
  ReadDamage damage;
  read.damage = &damage;
  if (!backend.ReadWindow(read)) return false;
  if (damage.AllLost()) return Fail("%s", damage.Summary("the sample of the image").c_str());
  const bool zerosUnsure = damage.DamagedParts() > 0;
  for (float v : samples) {
    if (std::isfinite(v) && !(zerosUnsure && v == 0)) valid->push_back(v);
  }
  return true;
}

bool SampleLevel(RasterBackend& backend, std::vector<float>* valid) {
  const RasterInfo& info = backend.Info();
  const auto level = static_cast<int32_t>(info.levels.size()) - 1;
  const LevelSize size = info.levels.back();
  if (int64_t{size.width} * size.height <= int64_t{1024} * 1024) {
    const double shrink = std::max(1.0, std::max(size.width, size.height) / 512.0);
    return ReadSample(backend, level, 0, 0, size.width, size.height,
                      std::max(1, static_cast<int32_t>(size.width / shrink)),
                      std::max(1, static_cast<int32_t>(size.height / shrink)), valid);
  }
  constexpr int32_t kGrid = 4, kSide = 128;
  constexpr auto kBudget = std::chrono::milliseconds(90);
  const int32_t w = std::min(kSide, size.width);
  // A window costs the blocks it meets: over wide strips it is cut to fewer rows.
  const LevelSize block = level < static_cast<int32_t>(info.blocks.size()) ? info.blocks[static_cast<size_t>(level)]
                                                                           : LevelSize{0, 0};
  constexpr int64_t kDecodedPerWindow = int64_t{256} * 1024;
  const int64_t rowCost = block.width > w ? block.width : w;
  const auto h =
      static_cast<int32_t>(std::clamp<int64_t>(kDecodedPerWindow / rowCost, 1, std::min(kSide, size.height)));
  // The windows are read at once on the worker pool; one not started within the budget is left
  // out. Their samples are joined in window order.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::vector<float>> windows(kGrid * kGrid);
  std::vector<char> failed(windows.size(), 0);
  pool::SharedPool().Run(windows.size(), [&](size_t k) {
    if (std::chrono::steady_clock::now() - start > kBudget) return;
    // Window centres at the middles of a 4 x 4 split of the level.
    const auto i = static_cast<int32_t>(k) % kGrid, j = static_cast<int32_t>(k) / kGrid;
    const int32_t x = static_cast<int32_t>(int64_t{size.width} * (2 * i + 1) / (2 * kGrid)) - w / 2;
    const int32_t y = static_cast<int32_t>(int64_t{size.height} * (2 * j + 1) / (2 * kGrid)) - h / 2;
    try {
      failed[k] = !ReadSample(backend, level, std::clamp(x, 0, size.width - w), std::clamp(y, 0, size.height - h), w,
                              h, w, h, &windows[k]);
    } catch (const std::bad_alloc&) {
      failed[k] = Fail("out of memory");
    }
  });
  for (size_t k = 0; k < windows.size(); ++k) {
    if (failed[k]) return false;
    valid->insert(valid->end(), windows[k].begin(), windows[k].end());
  }
  return true;
}

// The sample of rank round(p * (n - 1)) in ascending order.
double Percentile(std::vector<float>& samples, double p) {
  const auto rank = static_cast<size_t>(std::floor(p * static_cast<double>(samples.size() - 1) + 0.5));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank), samples.end());
  return samples[rank];
}

}  // namespace

DisplayStretch::DisplayStretch(double low, double high)
    // A flat image keeps a ramp one unit wide, so its single value shows at full brightness.
    : low_(low), high_(high > low ? high : low + 1), scale_(255.0 / (high_ - low_)) {}

std::optional<DisplayStretch> DisplayStretch::Measure(RasterBackend& backend) {
  std::vector<float> valid;
  if (!SampleLevel(backend, &valid)) return std::nullopt;
  if (valid.empty()) return DisplayStretch(0, 255);
  double low = Percentile(valid, 0.02), high = Percentile(valid, 0.98);
  if (!(high > low)) {
    const auto [lowest, highest] = std::minmax_element(valid.begin(), valid.end());
    low = *lowest;
    high = *highest;
  }
  DisplayStretch stretch(low, high);
  stretch.samples_ = valid.size();
  return stretch;
}

uint8_t DisplayStretch::Apply(float v) const {
  const double t = (static_cast<double>(v) - low_) * scale_;
  if (!(t > 0)) return 0;
  if (t >= 255) return 255;
  return static_cast<uint8_t>(std::floor(t + 0.5));
}

}  // namespace vemo::component
