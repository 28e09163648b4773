// The display range of a level too large to read whole: measured from whole blocks of the file
// spread over the smallest stored level, within a bound of decoded samples whatever the image's
// size (or in one pass where rows decode only in order), and near the true percentiles of the
// valid samples.
#include "scene/display_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace vemo::test {
namespace {

using component::LevelSize;
using component::RasterInfo;
using component::WindowRead;

constexpr int32_t kWidth = 40000, kHeight = 30000;

// A hash of a pixel's position, spread over 32 bits.
uint32_t Hash(int32_t x, int32_t y, uint32_t salt) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u + static_cast<uint32_t>(y) * 0x85EBCA77u + salt;
  h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
  return h ^ (h >> 12);
}

// A scene's large-scale change and its texture: a ramp across and one down of 1000 each, plus
// noise spread evenly over +-1000, from 0 to 4000 in all. One pixel in ten is NaN (no data) in
// a pattern that leaves the distribution alone, and one in 400, scattered, an outlier of 60000.
// The 2nd and 98th percentiles of the valid samples, outliers among them, are 622.0 and 3405.1
// (by integrating the distribution), where a sample of the middle alone would give about 1040
// and 2960, and one with the NaN taken as zeros a low end of 0.
float Value(int32_t x, int32_t y) {
  if ((x / 7 + y / 5) % 10 == 0) return std::numeric_limits<float>::quiet_NaN();
  if (Hash(x, y, 1) % 400 == 0) return 60000;
  const double noise = Hash(x, y, 2) / 4294967296.0 * 2 - 1;
  return static_cast<float>(1000.0 + 1000.0 * (x + 0.5) / kWidth + 1000.0 * (y + 0.5) / kHeight + 1000.0 * noise);
}

// A single-band level 0 of kWidth x kHeight pixels in `block`s, with smaller levels after it
// that stand for virtual ones. Reads are nearest-sampled from Value; each counts the samples of
// the blocks it meets, which a file would decode.
class RampBackend final : public component::RasterBackend {
 public:
  RampBackend(LevelSize block, int32_t bands, bool rowsInOrder) {
    info_.rowsInOrder = rowsInOrder;
    info_.bandCount = bands;
    info_.bitsPerSample = 16;
    info_.levels = {{kWidth, kHeight}, {kWidth / 2, kHeight / 2}, {kWidth / 4, kHeight / 4}};
    info_.virtualLevels = 2;
    if (block.width > 0) info_.blocks = {block, block, block};
    block_ = block.width > 0 ? block : LevelSize{kWidth, 1};
  }

  const RasterInfo& Info() const override { return info_; }

  bool ReadWindow(const WindowRead& read) override {
    if (read.level != 0 || !read.uncached || read.format != component::SampleFormat::Float32) misread_ = true;
    const auto x0 = static_cast<int64_t>(read.x) / block_.width, x1 = static_cast<int64_t>(std::ceil(read.x + read.width) - 1) / block_.width;
    const auto y0 = static_cast<int64_t>(read.y) / block_.height, y1 = static_cast<int64_t>(std::ceil(read.y + read.height) - 1) / block_.height;
    decoded_ += (x1 - x0 + 1) * (y1 - y0 + 1) * block_.width * block_.height * info_.bandCount;
    ++reads_;
    for (int32_t r = 0; r < read.outHeight; ++r) {
      const auto y = static_cast<int32_t>(std::floor(read.yStart + (r + 0.5) * read.yStep));
      for (int32_t c = 0; c < read.outWidth; ++c) {
        const auto x = static_cast<int32_t>(std::floor(read.xStart + (c + 0.5) * read.xStep));
        for (int32_t b = 0; b < read.bandCount; ++b) {
          const float v = Value(x, y) + static_cast<float>(read.bands[b]);
          std::memcpy(read.data + r * read.lineSpacing + c * read.pixelSpacing + b * read.bandSpacing, &v, sizeof v);
        }
      }
    }
    return true;
  }

  int64_t Decoded() const { return decoded_; }
  int Reads() const { return reads_; }
  bool Misread() const { return misread_; }

 private:
  RasterInfo info_;
  LevelSize block_{};
  std::atomic<int64_t> decoded_{0};
  std::atomic<int> reads_{0};
  std::atomic<bool> misread_{false};
};

TEST(DisplayStretch, ParallelSampleOfALargeLevelIsBoundedAndNearItsPercentiles) {
  const struct {
    const char* name;
    LevelSize block;
    int32_t bands;
    bool rowsInOrder = false;
  } cases[] = {
      {"strips of 1 row", {kWidth, 1}, 1},
      {"strips of 64 rows", {kWidth, 64}, 1},
      {"strips of 64 rows, 3 bands", {kWidth, 64}, 3},
      {"tiles of 512", {512, 512}, 1},
      {"tiles of 64", {64, 64}, 1},
      {"no block size (256 x 256 taken)", {0, 0}, 1},
      // Blocks spread down would each cost a pass to them: the level is read whole, once.
      {"rows that decode in order", {kWidth, 1}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RampBackend backend(c.block, c.bands, c.rowsInOrder);
    const std::optional<component::DisplayStretch> stretch = component::DisplayStretch::Measure(backend);
    ASSERT_TRUE(stretch.has_value());
    EXPECT_FALSE(backend.Misread()) << "a read of a virtual level, through the cache or not as Float32";
    // What a file would decode: at most 8 Mi samples, or 16 blocks when they are larger.
    if (c.rowsInOrder) {
      EXPECT_EQ(backend.Reads(), 1);
      EXPECT_EQ(backend.Decoded(), int64_t{kWidth} * kHeight);
    } else if (c.block.width > 0) {
      EXPECT_LE(backend.Decoded(),
                std::max<int64_t>(int64_t{8} << 20, int64_t{16} * c.block.width * c.block.height * c.bands));
    }
    EXPECT_GT(stretch->Samples(), 10000u);
    EXPECT_LE(stretch->Samples(), size_t{256} * 1024);
    // The bands (shifted by 0, 1, 2) are measured together. The blocks see the ramps at the
    // steps between them, 16 at the fewest: within 3% of the picture's range of 4000.
    EXPECT_NEAR(stretch->Low(), 622.0 + (c.bands - 1), 120);
    EXPECT_NEAR(stretch->High(), 3405.1 + (c.bands - 1), 120);
  }
}

}  // namespace
}  // namespace vemo::test
