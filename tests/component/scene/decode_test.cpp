// Decoded scenes of real files against GDAL's own reading of the same pixels: exact at
// magnification 1, within a small tolerance when resampled, background outside the image.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace vemo::test {
void PrintTo(const ImageRecipe& r, std::ostream* os) { *os << r.name; }

namespace {

const ImageRecipe kRecipes[] = {
    {"tiled_rgb.tif", "GTiff", 640, 480, 3, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, {2, 4, 8}},
    {"striped_grey.tif", "GTiff", 300, 200, 1, GDT_Byte, {}, {}},
    {"rgb.png", "PNG", 257, 129, 3, GDT_Byte, {}, {}},
    {"rgb.jp2", "JP2OpenJPEG", 512, 384, 3, GDT_Byte,
     {"REVERSIBLE=YES", "QUALITY=100", "RESOLUTIONS=4", "BLOCKXSIZE=128", "BLOCKYSIZE=128"}, {}},
    {"deep_rgb.tif", "GTiff", 320, 240, 3, GDT_UInt16, {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, {}},
    {"grey16.jp2", "JP2OpenJPEG", 256, 256, 1, GDT_UInt16, {"REVERSIBLE=YES", "QUALITY=100", "RESOLUTIONS=1"}, {}},
    {"five_bands.tif", "GTiff", 200, 150, 5, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=32"}, {2}},
};

class DecodeTest : public ::testing::TestWithParam<ImageRecipe> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    for (const ImageRecipe& r : kRecipes) WriteImage(r, dir_->File(r.name));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    path_ = dir_->File(GetParam().name);
    source_.p = OpenImage(path_.c_str());
    ASSERT_NE(source_.p, nullptr);
  }

  const ImageRecipe& R() const { return GetParam(); }
  bool Deep() const { return R().type != GDT_Byte; }
  int32_t NativeType() const { return Deep() ? 2 : 0; }
  std::vector<int32_t> AllBands() const {
    std::vector<int32_t> b(R().bands);
    std::iota(b.begin(), b.end(), 0);
    return b;
  }

  void Decode(TestRequest& t) {
    ASSERT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
    ASSERT_TRUE(t.GuardsIntact());
  }

  static std::unique_ptr<TempDir> dir_;
  std::string path_;
  Ref<IImageSource> source_;
};
std::unique_ptr<TempDir> DecodeTest::dir_;

// Output columns or rows whose pixel centres lie inside [0, size).
bool Inside(double origin, double m, int i, int size) {
  const double c = origin + (i + 0.5) / m;
  return c >= 0 && c < size;
}

TEST_P(DecodeTest, DescribesTheImage) {
  ImageDescription d{};
  ASSERT_EQ(source_->GetDescription(&d), S_OK);
  EXPECT_EQ(d.width, R().width);
  EXPECT_EQ(d.height, R().height);
  EXPECT_EQ(d.bandCount, R().bands);
  EXPECT_EQ(d.bitsPerSample, Deep() ? 16 : 8);
  const int32_t model = R().bands == 1 ? ColourModelGrey : R().bands == 3 && !Deep() ? ColourModelRgb : ColourModelBands;
  EXPECT_EQ(d.colourModel, model);
  EXPECT_EQ(d.flags, CapSetRegion | CapMagAny | CapUnclipped);
  // Every level GetBitmap can make a bitmap at: 2^-30 to 2^14.
  EXPECT_LE(d.minMagnification, std::ldexp(1.0, -30));
  EXPECT_GE(d.maxMagnification, std::ldexp(1.0, 14));
  EXPECT_EQ(source_->GetDescription(nullptr), E_POINTER);
}

// Native output at magnification 1 of a scene that overhangs the image's near edges.
TEST_P(DecodeTest, NativeScenePartlyOutsideMatchesGdalExactly) {
  const int x0 = -5, y0 = -3, w = R().width / 2 + 10, h = R().height / 2 + 5;
  TestRequest t(x0, y0, w, h, 1.0, AllBands(), NativeType());
  Decode(t);
  const std::vector<double> ref = ReadReference(path_, 0, 0, w + x0, h + y0, AllBands());
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      for (int b = 0; b < R().bands; ++b) {
        const bool inside = r + y0 >= 0 && c + x0 >= 0;
        const double want = inside ? ref[((r + y0) * (w + x0) + c + x0) * R().bands + b] : 0.0;
        ASSERT_EQ(t.At(c, r, b), want) << "column " << c << " row " << r << " band " << b;
      }
    }
  }
}

// Display output as the library asks for it: 8-bit, blue-green-red or one grey band; deeper
// samples stretched from the 2nd to the 98th percentile of all bands' samples (these images are
// small enough to be sampled whole), rank round(p * (n - 1)) in ascending order.
TEST_P(DecodeTest, DisplaySceneAtFarEdgeMatchesGdal) {
  const std::vector<int32_t> map = R().bands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
  const int w = 37, h = 23, x0 = R().width - 30, y0 = R().height - 20;
  TestRequest t(x0, y0, w, h, 1.0, map, 0);
  Decode(t);
  const std::vector<int> bands(map.begin(), map.end());
  const std::vector<double> ref = ReadReference(path_, x0, y0, 30, 20, bands);
  double low = 0, high = 255;
  if (Deep()) {
    std::vector<double> all = ReadReference(path_, 0, 0, R().width, R().height, AllBands());
    std::sort(all.begin(), all.end());
    low = all[static_cast<size_t>(std::floor(0.02 * (all.size() - 1) + 0.5))];
    high = all[static_cast<size_t>(std::floor(0.98 * (all.size() - 1) + 0.5))];
  }
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      for (size_t b = 0; b < map.size(); ++b) {
        double want = 0;
        if (r < 20 && c < 30) {
          const double v = ref[(r * 30 + c) * map.size() + b];
          want = std::clamp(std::floor((v - low) * (255.0 / (high - low)) + 0.5), 0.0, 255.0);
        }
        ASSERT_EQ(t.At(c, r, static_cast<int>(b)), want) << "column " << c << " row " << r << " band " << b;
      }
    }
  }
}

// The mean of full-resolution samples over output pixel (c, r)'s footprint, or bilinear
// interpolation at its centre when enlarging.
double ResampledReference(const std::vector<double>& full, int width, int height, int bands, int band, double x0,
                          double y0, double m, int c, int r) {
  const auto at = [&](int x, int y) {
    return full[(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)) * bands + band];
  };
  if (m > 1) {
    const double u = x0 + (c + 0.5) / m - 0.5, v = y0 + (r + 0.5) / m - 0.5;
    const int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
    const double fx = u - x, fy = v - y;
    return (at(x, y) * (1 - fx) + at(x + 1, y) * fx) * (1 - fy) + (at(x, y + 1) * (1 - fx) + at(x + 1, y + 1) * fx) * fy;
  }
  const double a = std::max(0.0, x0 + c / m), b = std::min<double>(width, x0 + (c + 1) / m);
  const double top = std::max(0.0, y0 + r / m), bottom = std::min<double>(height, y0 + (r + 1) / m);
  double sum = 0, area = 0;
  for (int y = static_cast<int>(top); y < bottom; ++y) {
    const double wy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
    for (int x = static_cast<int>(a); x < b; ++x) {
      const double wx = std::min<double>(x + 1, b) - std::max<double>(x, a);
      sum += at(x, y) * wx * wy;
      area += wx * wy;
    }
  }
  return sum / area;
}

TEST_P(DecodeTest, ResampledScenesFollowTheImage) {
  const std::vector<double> full = ReadReference(path_, 0, 0, R().width, R().height, AllBands());
  // Tolerance: a few levels of 8-bit output, the same share of the 16-bit pattern's swing.
  // JPEG 2000's reduced resolutions are wavelet low-passes centred on the even samples, not box
  // means, and a reduction shown at its own scale shows its samples as they are: up to
  // (factor - 1) / 2 full-resolution pixels off, some 20 levels per pixel on this pattern.
  const bool waveletLevels = std::string(R().driver) == "JP2OpenJPEG";
  const auto tolerance = [&](double m) {
    return (Deep() ? 200 : 1) * (waveletLevels && m < 1 ? 22 * std::max(1.5, (1 / m - 1) / 2) : 3);
  };
  struct Case {
    double m;
    double x0, y0;
  };
  for (const Case& k : {Case{0.5, -20, 6}, Case{0.25, 8, 0}, Case{0.37, 3, 5}, Case{0.125, 0, 0}, Case{2.0, 20.5, 11},
                        Case{3.0, 1, 2}}) {
    SCOPED_TRACE("magnification " + std::to_string(k.m));
    const int w = 24, h = 16;
    TestRequest t(k.x0, k.y0, w, h, k.m, AllBands(), NativeType());
    Decode(t);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const bool inside = Inside(k.x0, k.m, c, R().width) && Inside(k.y0, k.m, r, R().height);
        for (int b = 0; b < R().bands; ++b) {
          if (!inside) {
            ASSERT_EQ(t.At(c, r, b), 0) << "column " << c << " row " << r;
            continue;
          }
          const double want = ResampledReference(full, R().width, R().height, R().bands, b, k.x0, k.y0, k.m, c, r);
          ASSERT_NEAR(t.At(c, r, b), want, tolerance(k.m)) << "column " << c << " row " << r << " band " << b;
        }
      }
    }
  }
}

// A band map picks and repeats image bands; floats come out unconverted.
TEST_P(DecodeTest, BandMapAndFloatOutput) {
  const std::vector<int32_t> map = {R().bands - 1, 0, R().bands - 1};
  TestRequest t(7, 9, 13, 11, 1.0, map, 10);
  Decode(t);
  const std::vector<int> bands(map.begin(), map.end());
  const std::vector<double> ref = ReadReference(path_, 7, 9, 13, 11, bands);
  for (int r = 0; r < 11; ++r) {
    for (int c = 0; c < 13; ++c) {
      for (int b = 0; b < 3; ++b) ASSERT_EQ(t.At(c, r, b), ref[(r * 13 + c) * 3 + b]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeTest, ::testing::ValuesIn(kRecipes),
                         [](const ::testing::TestParamInfo<ImageRecipe>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace vemo::test
