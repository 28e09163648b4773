#include "scene/display_stretch.h"

#include "core/read_damage.h"
#include "core/reason.h"
#include "scene/pool/work_pool.h"
#include "scene/tile_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <numeric>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace vemo::component {
namespace {

// Appends the finite samples of a Float32 display read of every band, `out` pixels a side
// covering the area of the level, through the backend's cache or not. Parts that do not
// decode are zeros here: then zeros are left out, which moves the range only where 0 was its
// end, and 0 still shows as black. False when the read itself fails; a window none of whose
// data decodes adds nothing and says so in `lost`.
bool ReadSample(RasterBackend& backend, int32_t level, const PixelArea& area, int32_t outWidth, int32_t outHeight,
                bool uncached, std::vector<float>* valid, std::string* lost) {
  const int32_t bandCount = backend.Info().bandCount;
  std::vector<int32_t> bands(static_cast<size_t>(bandCount));
  std::iota(bands.begin(), bands.end(), 0);
  WindowRead read;
  read.level = level;
  read.x = read.xStart = area.x0;
  read.y = read.yStart = area.y0;
  read.width = area.x1 - area.x0;
  read.height = area.y1 - area.y0;
  read.outWidth = outWidth;
  read.outHeight = outHeight;
  read.xStep = read.width / outWidth;
  read.yStep = read.height / outHeight;
  read.bands = bands.data();
  read.bandCount = bandCount;
  read.format = SampleFormat::Float32;
  read.shown = true;
  read.uncached = uncached;
  std::vector<float> samples(static_cast<size_t>(outWidth) * outHeight * bandCount);
  read.data = reinterpret_cast<std::byte*>(samples.data());
  read.bandSpacing = sizeof(float);
  read.pixelSpacing = read.bandSpacing * bandCount;
  read.lineSpacing = read.pixelSpacing * outWidth;
  ReadDamage damage;
  read.damage = &damage;
  if (!backend.ReadWindow(read)) return false;
  if (damage.AllLost()) {
    *lost = damage.Summary("the sample window");
    return true;
  }
  const bool zerosUnsure = damage.DamagedParts() > 0;
  for (float v : samples) {
    if (std::isfinite(v) && !(zerosUnsure && v == 0)) valid->push_back(v);
  }
  return true;
}

// The van der Corput sequence: k's binary digits mirrored about the point, in [0, 1).
double RadicalInverse(uint32_t k) {
  double v = 0;
  for (double f = 0.5; k != 0; k >>= 1, f *= 0.5) {
    if ((k & 1) != 0) v += f;
  }
  return v;
}

// The windows of a sample of a large level: whole blocks of the file (a block decodes whole for
// any pixel of it), as many as kDecodedSamples allows within [kFewest, kMost]. Block k lies at
// ((k + 0.5) / count) of the way down and RadicalInverse(k) across (a Hammersley set): rows and
// columns are each met at `count` even steps, so the sample sees the picture's changes across
// as finely as down, where a grid of blocks would see them at its square root.
std::vector<PixelArea> SampleWindows(LevelSize size, LevelSize block, int32_t bands) {
  constexpr int64_t kDecodedSamples = int64_t{8} << 20;
  constexpr int64_t kFewest = 16, kMost = 128;
  block = {std::clamp(block.width, 1, size.width), std::clamp(block.height, 1, size.height)};
  const int64_t across = (int64_t{size.width} + block.width - 1) / block.width;
  const int64_t down = (int64_t{size.height} + block.height - 1) / block.height;
  const int64_t perBlock = int64_t{block.width} * block.height * bands;
  const int64_t count = std::min(across * down, std::clamp(kDecodedSamples / perBlock, kFewest, kMost));
  std::set<std::pair<int64_t, int64_t>> blocks;
  for (int64_t k = 0; k < count; ++k) {
    const double x = RadicalInverse(static_cast<uint32_t>(k)) + 0.5 / static_cast<double>(count);
    const double y = (static_cast<double>(k) + 0.5) / static_cast<double>(count);
    blocks.insert({std::min(down - 1, static_cast<int64_t>(y * static_cast<double>(down))),
                   std::min(across - 1, static_cast<int64_t>(x * static_cast<double>(across)))});
  }
  std::vector<PixelArea> windows;
  for (const auto& [row, column] : blocks) {
    const auto x0 = static_cast<int32_t>(column * block.width), y0 = static_cast<int32_t>(row * block.height);
    windows.push_back({x0, y0, std::min(size.width, x0 + block.width), std::min(size.height, y0 + block.height)});
  }
  return windows;
}

// The smallest level the file holds (virtual levels are averaged from it, and reading one
// whole reads all of it): read whole at up to 512 pixels a side when it has at most 1024 x 1024
// pixels, through the cache, whose tiles then serve the first views of it; else through
// SampleWindows, thinned and uncached, on the worker pool, a window not started within 90 ms
// left out. Rows that decode only in order are read whole in one pass, uncached: blocks spread
// down such a level would each cost a pass down to them, and a time budget would then keep only
// the top of the picture.
bool SampleLevel(RasterBackend& backend, std::vector<float>* valid) {
  const RasterInfo& info = backend.Info();
  const auto level = static_cast<int32_t>(info.levels.size()) - 1 - info.virtualLevels;
  const LevelSize size = info.levels.at(static_cast<size_t>(level));
  std::string lost;
  const bool small = int64_t{size.width} * size.height <= int64_t{1024} * 1024;
  if (small || info.rowsInOrder) {
    const double shrink = std::max(1.0, std::max(size.width, size.height) / 512.0);
    if (!ReadSample(backend, level, {0, 0, size.width, size.height},
                    std::max(1, static_cast<int32_t>(size.width / shrink)),
                    std::max(1, static_cast<int32_t>(size.height / shrink)), !small, valid, &lost)) {
      return false;
    }
    return lost.empty() || Fail("%s", lost.c_str());
  }
  const LevelSize block = static_cast<size_t>(level) < info.blocks.size() ? info.blocks[static_cast<size_t>(level)]
                                                                          : LevelSize{256, 256};
  const std::vector<PixelArea> windows = SampleWindows(size, block, info.bandCount);
  // Every window is thinned alike, to kSampled samples in all, so that each part of the picture
  // weighs by its area: a window cut short at the level's edge gives fewer samples.
  constexpr double kSampled = 256.0 * 1024;
  double pixels = 0;
  for (const PixelArea& w : windows) pixels += static_cast<double>(w.x1 - w.x0) * (w.y1 - w.y0);
  const double kept = std::min(1.0, kSampled / info.bandCount / pixels);   // of each window's pixels
  constexpr auto kBudget = std::chrono::milliseconds(90);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::vector<float>> samples(windows.size());
  std::vector<std::string> lostIn(windows.size());
  std::vector<char> failed(windows.size(), 0), drawn(windows.size(), 0);
  pool::SharedPool().Run(windows.size(), [&](size_t k) {
    if (k > 0 && std::chrono::steady_clock::now() - start > kBudget) return;
    const PixelArea& w = windows[k];
    const int32_t width = w.x1 - w.x0, height = w.y1 - w.y0;
    // Rows thinned as much as columns, or columns the more where a window has too few rows.
    const double outPixels = std::max(1.0, static_cast<double>(width) * height * kept);
    const int32_t outHeight = std::clamp(static_cast<int32_t>(height * std::sqrt(kept)), 1, height);
    const auto outWidth = static_cast<int32_t>(std::clamp(std::floor(outPixels / outHeight + 0.5), 1.0, 1.0 * width));
    try {
      failed[k] = !ReadSample(backend, level, w, outWidth, outHeight, true, &samples[k], &lostIn[k]);
      drawn[k] = !failed[k] && lostIn[k].empty();
    } catch (const std::bad_alloc&) {
      failed[k] = Fail("out of memory");
    }
  });
  bool anyDrawn = false;
  for (size_t k = 0; k < windows.size(); ++k) {
    if (failed[k]) return false;
    anyDrawn = anyDrawn || drawn[k];
    valid->insert(valid->end(), samples[k].begin(), samples[k].end());
  }
  return anyDrawn || Fail("%s", lostIn.front().c_str());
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
