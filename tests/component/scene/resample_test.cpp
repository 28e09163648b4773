#include "scene/resample/resample.h"
#include "scene/tiles/tile_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vemo::resample {
namespace {

// A level of random samples, held whole for the reference and cut into uneven tiles for the kernels.
struct Level {
  int32_t width, height, channels, sampleBytes;
  std::vector<uint32_t> samples;
  Mosaic mosaic;

  uint32_t At(int32_t x, int32_t y, int32_t c) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

Level MakeLevel(int32_t width, int32_t height, int32_t channels, int32_t sampleBytes) {
  Level level{width, height, channels, sampleBytes, {}, {}};
  std::mt19937 random(static_cast<uint32_t>(width * 31 + channels));
  const uint32_t mask = sampleBytes == 1 ? 0xFF : 0xFFFF;
  level.samples.resize(static_cast<std::size_t>(width) * height * channels);
  for (auto& v : level.samples) v = random() & mask;
  Mosaic& m = level.mosaic;
  m.channels = channels;
  m.sampleBytes = sampleBytes;
  m.xEdges = {0, 7, 20, 21, 40};
  m.yEdges = {0, 13, 14, 30};
  m.xEdges.erase(std::remove_if(m.xEdges.begin(), m.xEdges.end(), [&](int32_t e) { return e >= width; }), m.xEdges.end());
  m.yEdges.erase(std::remove_if(m.yEdges.begin(), m.yEdges.end(), [&](int32_t e) { return e >= height; }), m.yEdges.end());
  for (int32_t e : tiles::UniformEdges(width, 40)) if (e > m.xEdges.back()) m.xEdges.push_back(e);
  for (int32_t e : tiles::UniformEdges(height, 30)) if (e > m.yEdges.back()) m.yEdges.push_back(e);
  for (std::size_t r = 0; r + 1 < m.yEdges.size(); ++r) {
    for (std::size_t c = 0; c + 1 < m.xEdges.size(); ++c) {
      auto tile = tiles::NewTile(m.xEdges[c + 1] - m.xEdges[c], m.yEdges[r + 1] - m.yEdges[r], channels, sampleBytes);
      for (int32_t y = 0; y < tile->height; ++y) {
        for (int32_t x = 0; x < tile->width * channels; ++x) {
          const uint32_t v = level.samples[(static_cast<std::size_t>(y + m.yEdges[r]) * width + m.xEdges[c]) * channels + x];
          std::byte* p = tile->pixels.get() + y * tile->RowBytes() + x * sampleBytes;
          if (sampleBytes == 1) {
            *p = static_cast<std::byte>(v);
          } else {
            const auto w = static_cast<uint16_t>(v);
            std::memcpy(p, &w, 2);
          }
        }
      }
      m.tiles.push_back(std::move(tile));
    }
  }
  return level;
}

// The reference: each output sample straight from the definition, in double precision.
double Reference(const Level& level, const AxisMap& mx, const AxisMap& my, Filter filter, int32_t i, int32_t j,
                 int32_t c) {
  const double cx = mx.start + (i + 0.5) * mx.step, cy = my.start + (j + 0.5) * my.step;
  auto clamp = [](double v, int32_t size) { return std::clamp(static_cast<int32_t>(std::floor(v)), 0, size - 1); };
  switch (filter) {
    case Filter::Nearest: return level.At(clamp(cx, level.width), clamp(cy, level.height), c);
    case Filter::Bilinear: {
      const double u = std::clamp(cx - 0.5, 0.0, level.width - 1.0), v = std::clamp(cy - 0.5, 0.0, level.height - 1.0);
      const int32_t x0 = clamp(u, level.width), y0 = clamp(v, level.height);
      const int32_t x1 = std::min(x0 + 1, level.width - 1), y1 = std::min(y0 + 1, level.height - 1);
      const double fx = u - x0, fy = v - y0;
      return (1 - fy) * ((1 - fx) * level.At(x0, y0, c) + fx * level.At(x1, y0, c)) +
             fy * ((1 - fx) * level.At(x0, y1, c) + fx * level.At(x1, y1, c));
    }
    case Filter::Area: {
      const double x0 = std::max(0.0, mx.start + i * mx.step);
      const double x1 = std::min<double>(level.width, mx.start + (i + 1) * mx.step);
      const double y0 = std::max(0.0, my.start + j * my.step);
      const double y1 = std::min<double>(level.height, my.start + (j + 1) * my.step);
      double sum = 0;
      for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
        for (int32_t x = static_cast<int32_t>(x0); x < x1; ++x) {
          sum += (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                 (std::min<double>(y + 1, y1) - std::max<double>(y, y0)) * level.At(x, y, c);
        }
      }
      return sum / ((x1 - x0) * (y1 - y0));
    }
  }
  return 0;
}

struct Case {
  const char* name;
  Filter filter;
  double start, step;      // on both axes (the y start is offset a little more)
  int32_t outputs;
  int32_t channels, sampleBytes;
  bool exact;
};

const Case kCases[] = {
    {"copy", Filter::Nearest, 3, 1, 30, 3, 1, true},
    {"copy across the left edge", Filter::Nearest, -4, 1, 30, 1, 2, true},
    {"nearly one", Filter::Nearest, 0.2, 1.0016, 45, 4, 1, true},
    {"halving", Filter::Area, 2, 2, 24, 3, 1, true},
    {"quartering, ragged edges", Filter::Area, -3, 4, 14, 2, 2, true},
    {"by one and a half", Filter::Area, 0.75, 1.5, 33, 3, 1, false},
    {"by three", Filter::Area, 1, 3, 18, 1, 2, false},
    {"enlarging four times", Filter::Bilinear, 5.3, 0.25, 60, 3, 1, false},
    {"enlarging past the edges", Filter::Bilinear, -2, 0.4, 120, 1, 2, false},
};

TEST(ResampleTest, KernelsMatchTheReference) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Level level = MakeLevel(45, 37, k.channels, k.sampleBytes);
    const AxisMap mx = MapAxis(k.start, k.step, k.outputs, level.width);
    const AxisMap my = MapAxis(k.start + 1, k.step, k.outputs - 3, level.height);
    const ResamplePlan plan = PlanResample(mx, my, k.filter);
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{k.outputs} * k.channels * k.sampleBytes;
    const std::ptrdiff_t stride = rowBytes + 3 * k.sampleBytes;   // padded, and aligned to the sample
    std::vector<std::byte> buffer(static_cast<std::size_t>(stride * (k.outputs - 3)), std::byte{0xAB});
    const Output out{buffer.data(), stride, k.outputs, k.outputs - 3};
    // Two strips in either order: rows depend on nothing but the input.
    ResampleRows(plan, level.mosaic, out, out.height / 2, out.height);
    ResampleRows(plan, level.mosaic, out, 0, out.height / 2);
    int32_t wrong = 0, background = 0;
    for (int32_t j = 0; j < out.height; ++j) {
      for (int32_t i = 0; i < out.width; ++i) {
        const bool inside = i >= mx.first && i < mx.first + mx.count && j >= my.first && j < my.first + my.count;
        const double cx = mx.start + (i + 0.5) * mx.step, cy = my.start + (j + 0.5) * my.step;
        EXPECT_EQ(inside, cx >= 0 && cx < level.width && cy >= 0 && cy < level.height);
        for (int32_t c = 0; c < k.channels; ++c) {
          const std::byte* p = buffer.data() + j * stride + (std::ptrdiff_t{i} * k.channels + c) * k.sampleBytes;
          uint16_t got = static_cast<uint16_t>(*p);
          if (k.sampleBytes == 2) std::memcpy(&got, p, 2);
          if (!inside) {
            background += got != 0;
            continue;
          }
          const double want = std::floor(Reference(level, mx, my, k.filter, i, j, c) + 0.5);
          wrong += k.exact ? got != want : std::fabs(got - want) > 1;
        }
      }
      for (std::ptrdiff_t b = rowBytes; b < stride; ++b) EXPECT_EQ(buffer[j * stride + b], std::byte{0xAB});
    }
    EXPECT_GT(mx.count, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(background, 0);
  }
}

TEST(ResampleTest, AScenePastTheLevelIsAllBackground) {
  const Level level = MakeLevel(20, 10, 3, 1);
  const AxisMap mx = MapAxis(25, 1, 8, level.width), my = MapAxis(-2, 1, 8, level.height);
  EXPECT_EQ(mx.count, 0);
  std::vector<std::byte> buffer(8 * 24, std::byte{7});
  ResampleRows(PlanResample(mx, my, Filter::Area), level.mosaic, {buffer.data(), 24, 8, 8}, 0, 8);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::byte b) { return b == std::byte{0}; }));
}

}  // namespace
}  // namespace vemo::resample
