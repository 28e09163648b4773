// Colours as the host sees them, against GDAL's own reading of the same pixels: palettes through
// their colour table, samples of under 8 bits scaled to 0..255, alpha composited over black,
// nodata, masks and NaN as background and out of the stretch, native output with the file's values.
#include "component/image_diagnostics.h"
#include "component_module.h"
#include "test_images.h"

#include <cpl_string.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

namespace vemo::test {
namespace {

constexpr int kWidth = 90, kHeight = 70;

// Fills a MEM dataset's pixels and sets what the case is about (a colour table, nodata, ...).
using Fill = std::function<void(GDALDatasetH)>;

struct ColourCase {
  const char* name;
  const char* driver;
  int bands;
  GDALDataType type;
  std::vector<std::string> options;
  std::vector<int> overviews;
  Fill fill;
  // What the component describes.
  int32_t shownBands;
  int32_t colourModel;
  int32_t bits;
  // GTiff keeps the mask in a .msk file beside the image, not inside it.
  bool externalMask = false;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

void WriteBand(GDALDatasetH ds, int band, const std::function<double(int, int)>& value) {
  std::vector<double> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kWidth + x] = value(x, y);
  }
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, band), GF_Write, 0, 0, kWidth, kHeight, pixels.data(), kWidth,
                         kHeight, GDT_Float64, 0, 0),
            CE_None);
}

// Indices in stripes of every entry.
double Index(int x, int y, int entries) { return (x / 3 + y / 5) % entries; }

// A table of `entries` colours; grey when `grey`; entry 5 half transparent when `alpha`.
Fill Palette(int entries, bool grey, bool alpha) {
  return [=](GDALDatasetH ds) {
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    for (int i = 0; i < entries; ++i) {
      const auto v = static_cast<short>(i * 255 / std::max(1, entries - 1));
      const auto green = static_cast<short>((i * 97) % 256), blue = static_cast<short>(255 - v);
      const auto opacity = static_cast<short>(alpha && i == 5 ? 128 : 255);
      const GDALColorEntry e = grey ? GDALColorEntry{v, v, v, 255} : GDALColorEntry{v, green, blue, opacity};
      GDALSetColorEntry(table, i, &e);
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterColorTable(band, table);
    GDALSetRasterColorInterpretation(band, GCI_PaletteIndex);
    GDALDestroyColorTable(table);
    WriteBand(ds, 1, [=](int x, int y) { return Index(x, y, entries); });
  };
}

// The pattern in every band; band `alpha` (1-based, 0 for none) ramps from transparent to opaque.
Fill Pattern(GDALDataType type, int bands, int alpha) {
  return [=](GDALDatasetH ds) {
    for (int b = 1; b <= bands; ++b) {
      if (b == alpha) {
        WriteBand(ds, b, [](int x, int y) { return std::min(255, std::max(0, (x - 10) * 4 + (y % 7))); });
        GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, b), GCI_AlphaBand);
      } else {
        WriteBand(ds, b, [=](int x, int y) { return PatternValue(x, y, b - 1, type); });
      }
    }
  };
}

// Deep samples from 291 to 694, as in a scan, a block of `nodata` and a few far outliers (under
// 2% of the samples) that a min-max stretch would let squeeze the rest.
Fill DeepWithHoles(double nodata, bool nan) {
  return [=](GDALDatasetH ds) {
    WriteBand(ds, 1, [=](int x, int y) {
      if (x >= 60 && y < 25) return nan ? std::numeric_limits<double>::quiet_NaN() : nodata;
      if (x % 17 == 0 && y % 13 == 0) return 30000.0;
      return std::round(492 + 200 * std::sin(x / 9.0) * std::cos(y / 11.0));
    });
    if (!nan) GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), nodata);
  };
}

// The pattern with a per-dataset mask that hides a disc.
Fill Masked(int bands) {
  return [=](GDALDatasetH ds) {
    Pattern(GDT_Byte, bands, 0)(ds);
    ASSERT_EQ(GDALCreateDatasetMaskBand(ds, GMF_PER_DATASET), CE_None);
    GDALRasterBandH mask = GDALGetMaskBand(GDALGetRasterBand(ds, 1));
    std::vector<uint8_t> m(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        m[static_cast<size_t>(y) * kWidth + x] = std::hypot(x - 40, y - 30) < 18 ? 0 : 255;
      }
    }
    ASSERT_EQ(GDALRasterIO(mask, GF_Write, 0, 0, kWidth, kHeight, m.data(), kWidth, kHeight, GDT_Byte, 0, 0), CE_None);
  };
}

Fill LowBits(int bits) {
  return [=](GDALDatasetH ds) { WriteBand(ds, 1, [=](int x, int y) { return (x + 2 * y) % (1 << bits); }); };
}

Fill NodataPalette(int entries, int nodata) {
  return [=](GDALDatasetH ds) {
    Palette(entries, false, false)(ds);
    GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), nodata);
  };
}

// Tiles large enough for the direct TIFF reader, which must leave these files to GDAL.
const std::vector<std::string> kTiled = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"};

const ColourCase kCases[] = {
    {"palette.tif", "GTiff", 1, GDT_Byte, kTiled, {}, Palette(12, false, false), 3, ColourModelRgb, 8},
    {"grey_palette.tif", "GTiff", 1, GDT_Byte, {}, {}, Palette(9, true, false), 1, ColourModelGrey, 8},
    {"palette16.tif", "GTiff", 1, GDT_UInt16, {}, {}, Palette(300, false, false), 3, ColourModelRgb, 8},
    {"palette.png", "PNG", 1, GDT_Byte, {}, {}, Palette(12, false, false), 3, ColourModelRgb, 8},
    {"palette_alpha.png", "PNG", 1, GDT_Byte, {}, {}, Palette(12, false, true), 4, ColourModelBands, 8},
    // GDAL gives the transparent index an alpha of 0: RGBA.
    {"palette.gif", "GIF", 1, GDT_Byte, {}, {}, NodataPalette(16, 3), 4, ColourModelBands, 8},
    {"palette.jp2", "JP2OpenJPEG", 1, GDT_Byte, {"REVERSIBLE=YES", "QUALITY=100"}, {}, Palette(12, false, false), 3,
     ColourModelRgb, 8},
    {"rgba.png", "PNG", 4, GDT_Byte, {}, {}, Pattern(GDT_Byte, 4, 4), 4, ColourModelBands, 8},
    // A channel definition box marks the 4th component as opacity: shown composited, as GDAL does.
    {"rgba.jp2", "JP2OpenJPEG", 4, GDT_Byte, {"REVERSIBLE=YES", "QUALITY=100", "ALPHA=YES"}, {},
     Pattern(GDT_Byte, 4, 4), 4, ColourModelBands, 8},
    {"grey_alpha.png", "PNG", 2, GDT_Byte, {}, {}, Pattern(GDT_Byte, 2, 2), 2, ColourModelBands, 8},
    {"rgba_tiled.tif", "GTiff", 4, GDT_Byte, [] {
       std::vector<std::string> o = kTiled;
       o.push_back("ALPHA=YES");
       return o;
     }(), {}, Pattern(GDT_Byte, 4, 4), 4, ColourModelBands, 8},
    {"cmyk.tif", "GTiff", 4, GDT_Byte, {"PHOTOMETRIC=CMYK"}, {}, Pattern(GDT_Byte, 4, 0), 4, ColourModelBands, 8},
    {"ycbcr_jpeg.tif", "GTiff", 3, GDT_Byte, {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}, {}, Pattern(GDT_Byte, 3, 0), 3,
     ColourModelRgb, 8},
    {"bits1.tif", "GTiff", 1, GDT_Byte, {"NBITS=1", "COMPRESS=CCITTFAX4"}, {}, LowBits(1), 1, ColourModelGrey, 8},
    {"bits1.png", "PNG", 1, GDT_Byte, {"NBITS=1"}, {}, LowBits(1), 1, ColourModelGrey, 8},
    {"bits4.tif", "GTiff", 1, GDT_Byte, {"NBITS=4"}, {}, LowBits(4), 1, ColourModelGrey, 8},
    {"masked_rgb.tif", "GTiff", 3, GDT_Byte, kTiled, {}, Masked(3), 3, ColourModelRgb, 8},
    {"masked_external.tif", "GTiff", 3, GDT_Byte, kTiled, {}, Masked(3), 3, ColourModelRgb, 8, true},
    // GDAL reads a 4-band JPEG as CMYK and gives it as RGB.
    {"cmyk.jpg", "JPEG", 4, GDT_Byte, {}, {}, Pattern(GDT_Byte, 4, 0), 3, ColourModelRgb, 8},
    {"bits4.png", "PNG", 1, GDT_Byte, {"NBITS=4"}, {}, LowBits(4), 1, ColourModelGrey, 8},
    {"nodata16.tif", "GTiff", 1, GDT_UInt16, kTiled, {}, DeepWithHoles(0, false), 1, ColourModelGrey, 16},
    {"nodata_signed.tif", "GTiff", 1, GDT_Int16, {}, {}, DeepWithHoles(-32768, false), 1, ColourModelGrey,
     16},
    {"nan.tif", "GTiff", 1, GDT_Float32, {}, {}, DeepWithHoles(0, true), 1, ColourModelGrey, 32},
};

void MakeImage(const ColourCase& c, const std::string& path) {
  GDALAllRegister();
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", kWidth, kHeight, c.bands, c.type, nullptr);
  ASSERT_NE(mem, nullptr);
  c.fill(mem);
  char** options = nullptr;
  for (const std::string& o : c.options) options = CSLAddString(options, o.c_str());
  CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", c.externalMask ? "NO" : nullptr);
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(c.driver), path.c_str(), mem, FALSE, options, nullptr, nullptr);
  CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
  CSLDestroy(options);
  GDALClose(mem);
  ASSERT_NE(out, nullptr) << c.name << ": " << CPLGetLastErrorMsg();
  if (c.externalMask) {
    VSIStatBufL stat;
    EXPECT_EQ(VSIStatL((path + ".msk").c_str(), &stat), 0) << "no " << path << ".msk";
  }
  if (!c.overviews.empty()) {
    ASSERT_EQ(GDALBuildOverviews(out, "NEAREST", static_cast<int>(c.overviews.size()), c.overviews.data(), 0,
                                 nullptr, nullptr, nullptr),
              CE_None);
  }
  GDALClose(out);
}

// What GDAL itself reads of the whole image at full resolution, shown: each shown band's
// samples (a palette expanded through GDALGetRasterColorTable, samples of NBITS scaled to
// 0..255), the alpha band's, and whether GDAL's mask band says the pixel holds data.
struct GdalView {
  int bands = 0;
  std::vector<double> samples;  // pixel-interleaved, `bands` per pixel
  std::vector<uint8_t> valid;   // per pixel
  int alpha = -1;               // the shown alpha band, or -1
  double At(int x, int y, int b) const { return samples[(static_cast<size_t>(y) * kWidth + x) * bands + b]; }
  bool Valid(int x, int y) const { return valid[static_cast<size_t>(y) * kWidth + x] != 0; }
};

GdalView ReadGdalView(const std::string& path) {
  GdalView view;
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr);
  if (ds == nullptr) return view;
  const int fileBands = GDALGetRasterCount(ds);
  std::vector<int> all(static_cast<size_t>(fileBands));
  std::iota(all.begin(), all.end(), 0);
  const std::vector<double> raw = ReadReference(path, 0, 0, kWidth, kHeight, all);
  GDALRasterBandH first = GDALGetRasterBand(ds, 1);
  GDALColorTableH table = GDALGetRasterColorTable(first);
  const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
  if (table != nullptr) {
    bool grey = true, opaque = true;
    for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
      GDALColorEntry e;
      GDALGetColorEntryAsRGB(table, i, &e);
      grey = grey && e.c1 == e.c2 && e.c2 == e.c3;
      opaque = opaque && e.c4 == 255;
    }
    view.bands = !opaque ? 4 : grey ? 1 : 3;
    view.alpha = opaque ? -1 : 3;
    for (size_t p = 0; p < pixels; ++p) {
      GDALColorEntry e;
      GDALGetColorEntryAsRGB(table, static_cast<int>(raw[p]), &e);
      const short rgba[] = {e.c1, e.c2, e.c3, e.c4};
      for (int b = 0; b < view.bands; ++b) view.samples.push_back(rgba[b]);
    }
  } else {
    view.bands = fileBands;
    const char* nbits = GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE");
    const double scale = nbits != nullptr ? 255.0 / ((1 << std::atoi(nbits)) - 1) : 1.0;
    for (double v : raw) view.samples.push_back(v * scale);
    for (int b = 0; b < fileBands; ++b) {
      if (GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, b + 1)) == GCI_AlphaBand) view.alpha = b;
    }
  }
  view.valid.assign(pixels, 1);
  GDALRasterBandH maskBand = GDALGetMaskBand(first);
  if ((GDALGetMaskFlags(first) & (GMF_ALL_VALID | GMF_ALPHA)) == 0) {
    EXPECT_EQ(GDALRasterIO(maskBand, GF_Read, 0, 0, kWidth, kHeight, view.valid.data(), kWidth, kHeight, GDT_Byte, 0,
                           0),
              CE_None);
  }
  GDALClose(ds);
  return view;
}

// A linear ramp from low to high onto 0..255, rounded to nearest.
struct DisplayRange {
  double low, high;
  double Apply(double v) const { return std::clamp(std::floor((v - low) * (255.0 / (high - low)) + 0.5), 0.0, 255.0); }
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    for (const ColourCase& c : kCases) MakeImage(c, dir_->File(c.name));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    path_ = dir_->File(GetParam().name);
    HRESULT hr = E_FAIL;
    source_.p = OpenImage(path_.c_str(), &hr);
    ASSERT_EQ(hr, S_OK) << LastOpen();
    view_ = ReadGdalView(path_);
    ASSERT_EQ(view_.bands, GetParam().shownBands);
  }

  // The component's account of this thread's last Open: its report, then its stretch.
  static std::string LastOpen() {
    Ref<IImageDiagnostics> diagnostics(NewDiagnostics());
    EXPECT_NE(diagnostics.p, nullptr);
    char report[2048], stretch[256];
    EXPECT_EQ(diagnostics->GetLastOpenReport(report, sizeof report), S_OK);
    EXPECT_EQ(diagnostics->GetLastOpenStretch(stretch, sizeof stretch), S_OK);
    return std::string(report) + "stretch: " + stretch;
  }

  bool Deep() const { return GetParam().bits > 8; }
  std::vector<int32_t> DisplayBands() const {
    return GetParam().shownBands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
  }

  // What display output shows of a pixel's band, before any stretch: colour bands over black
  // by alpha, background where GDAL's mask says no data.
  double Shown(int x, int y, int b) const {
    if (!view_.Valid(x, y)) return Deep() ? std::numeric_limits<double>::quiet_NaN() : 0;
    const double v = view_.At(x, y, b);
    if (view_.alpha < 0) return v;
    return std::floor(v * view_.At(x, y, view_.alpha) / 255.0 + 0.5);
  }

  // Deeper samples are stretched from the 2nd to the 98th percentile of GDAL's valid samples
  // (this image is small enough to be sampled whole), rank round(p * (n - 1)); the component
  // reports the range it uses.
  DisplayRange MeasuredRange() const {
    std::vector<double> valid;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (std::isfinite(Shown(x, y, 0))) valid.push_back(Shown(x, y, 0));
      }
    }
    std::sort(valid.begin(), valid.end());
    const DisplayRange range{valid[static_cast<size_t>(std::floor(0.02 * (valid.size() - 1) + 0.5))],
                             valid[static_cast<size_t>(std::floor(0.98 * (valid.size() - 1) + 0.5))]};
    // The outliers and the nodata value are outside the range: the scan's own values span it.
    EXPECT_GT(range.low, 250);
    EXPECT_LT(range.high, 700);
    char text[64];
    std::snprintf(text, sizeof text, "stretch: %.6g to %.6g: ", range.low, range.high);
    EXPECT_NE(LastOpen().find(text), std::string::npos) << LastOpen();
    return range;
  }

  static std::unique_ptr<TempDir> dir_;
  std::string path_;
  Ref<IImageSource> source_;
  GdalView view_;
};
std::unique_ptr<TempDir> ColourTest::dir_;

// The shown bands are described; only deeper samples report a stretch.
TEST_P(ColourTest, DescribesTheShownBands) {
  ImageDescription d{};
  ASSERT_EQ(source_->GetDescription(&d), S_OK);
  EXPECT_EQ(d.bandCount, GetParam().shownBands);
  EXPECT_EQ(d.colourModel, GetParam().colourModel);
  EXPECT_EQ(d.bitsPerSample, GetParam().bits);
  EXPECT_EQ(LastOpen().ends_with("stretch: "), !Deep()) << LastOpen();
}

// At magnification 1 every pixel is GDAL's, mapped as above: exact, since both read the same
// decoded samples and the mapping is integer (a blend rounds to nearest, as the reference does).
TEST_P(ColourTest, DisplayOutputIsGdalsColours) {
  const std::vector<int32_t> map = DisplayBands();
  TestRequest t(0, 0, kWidth, kHeight, 1.0, map, 0);
  ASSERT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
  const DisplayRange range = Deep() ? MeasuredRange() : DisplayRange{0, 255};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (size_t i = 0; i < map.size(); ++i) {
        const double v = Shown(x, y, map[i]);
        ASSERT_EQ(t.At(x, y, static_cast<int>(i)), std::isnan(v) ? 0 : range.Apply(v))
            << "pixel " << x << "," << y << " band " << map[i];
      }
    }
  }
}

// Reduced views average the shown colours, not the indices, nor raw samples with nodata among
// them: within 1 of the mean of each 2 x 2 block, for the rounding of the mean (before the
// stretch, of under one step of it at this range). 8-bit pixels that hold no data are averaged
// as the black they show; deeper samples are averaged over the valid ones and stretched. A NaN that
// no nodata value names is a sample like any other to GDAL's average, whose mean is then NaN:
// such a block is background.
TEST_P(ColourTest, HalfSizeAveragesShownColours) {
  const std::vector<int32_t> map = DisplayBands();
  TestRequest t(0, 0, kWidth / 2, kHeight / 2, 0.5, map, 0);
  ASSERT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
  const DisplayRange range = Deep() ? MeasuredRange() : DisplayRange{0, 255};
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      for (size_t i = 0; i < map.size(); ++i) {
        double sum = 0;
        int count = 0;
        for (int k = 0; k < 4; ++k) {
          const int px = 2 * x + k % 2, py = 2 * y + k / 2;
          if (Deep() && !view_.Valid(px, py)) continue;
          sum += Shown(px, py, map[i]);
          ++count;
        }
        const double want = count == 0 || std::isnan(sum) ? 0 : range.Apply(sum / count);
        ASSERT_NEAR(t.At(x, y, static_cast<int>(i)), want, 1.0) << "pixel " << x << "," << y << " band " << map[i];
      }
    }
  }
}

// Native output of every band keeps the file's values, nodata, NaN and alpha included; samples of
// an 8-bit image are those it shows, as its native request is its display request.
TEST_P(ColourTest, NativeOutputKeepsTheValues) {
  const int bands = GetParam().shownBands;
  std::vector<int32_t> map(static_cast<size_t>(bands));
  std::iota(map.begin(), map.end(), 0);
  TestRequest t(0, 0, kWidth, kHeight, 1.0, map, 10);
  ASSERT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int b = 0; b < bands; ++b) {
        const double want = Deep() ? view_.At(x, y, b) : view_.Valid(x, y) ? view_.At(x, y, b) : 0;
        const double got = t.At(x, y, b);
        if (std::isnan(want)) {
          ASSERT_TRUE(std::isnan(got)) << "pixel " << x << "," << y;
        } else {
          ASSERT_EQ(got, want) << "pixel " << x << "," << y << " band " << b;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ColourTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// A file too large to be sampled whole (over 1024 x 1024 pixels, no overviews): its range is
// measured from blocks spread over it, and lands near the true percentiles of GDAL's valid
// samples, nodata and NaN left out. The picture is a ramp across and one down with texture over
// it, in most cases a corner of nodata (an eighth of the picture, which a range that counted it
// would start at), and one sample in 300 an outlier of 30000. The tolerance is 3% of the true span: a few
// dozen blocks see the ramps at the steps between them.
TEST(SampledDisplayRange, LandsNearThePercentilesOfTheValidSamples) {
  constexpr int width = 1100, height = 1000;   // just over 1024 x 1024 pixels
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    const char* driver;
    GDALDataType type;
    std::vector<std::string> options;
    bool hole;       // the corner holds `nodata`
    double nodata;   // NaN: the corner holds NaN, and no nodata value is set
  } cases[] = {
      // Unmasked, through the tile cache's sources (GDAL's strips, libtiff's tiles), read uncached.
      {"plain16.tif", "GTiff", GDT_UInt16, {"COMPRESS=DEFLATE"}, false, 0},
      {"plain16_tiled.tif", "GTiff", GDT_UInt16, {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"}, false, 0},
      // Rows that decode only in order: read whole, in one pass.
      {"plain16.png", "PNG", GDT_UInt16, {"ZLEVEL=1"}, false, 0},
      // Masked, read straight through GDAL.
      {"striped16.tif", "GTiff", GDT_UInt16, {}, true, 0},
      {"tiled16.tif", "GTiff", GDT_UInt16, {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=DEFLATE"}, true,
       65535},
      {"signed.tif", "GTiff", GDT_Int16, {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"}, true, -32768},
      {"float_nan.tif", "GTiff", GDT_Float32, {"COMPRESS=DEFLATE"}, true, kNan},
  };
  GDALAllRegister();
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    std::vector<double> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Murmur's finaliser of the position: texture and outliers in no pattern that a thinned
        // read could fall in step with.
        uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u + static_cast<uint32_t>(y) * 0x85EBCA77u;
        h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
        h = (h ^ (h >> 13)) * 0xC2B2AE35u;
        h ^= h >> 16;
        const double texture = ((h >> 8) % 6001) - 3000.0;
        double& v = pixels[static_cast<size_t>(y) * width + x];
        v = c.hole && x < width / 2 && y < height / 4 ? c.nodata
            : (h >> 4) % 300 == 0         ? 30000
                                          : std::round(9000 + 3000.0 * x / width + 3000.0 * y / height + texture);
      }
    }
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 1, c.type, nullptr);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(mem, 1), GF_Write, 0, 0, width, height, pixels.data(), width, height,
                           GDT_Float64, 0, 0),
              CE_None);
    if (c.hole && !std::isnan(c.nodata)) GDALSetRasterNoDataValue(GDALGetRasterBand(mem, 1), c.nodata);
    char** options = nullptr;
    for (const std::string& o : c.options) options = CSLAddString(options, o.c_str());
    GDALClose(GDALCreateCopy(GDALGetDriverByName(c.driver), path.c_str(), mem, FALSE, options, nullptr, nullptr));
    CSLDestroy(options);
    GDALClose(mem);

    std::vector<double> valid;
    for (double v : ReadReference(path, 0, 0, width, height, {0})) {
      if (std::isfinite(v) && !(c.hole && v == c.nodata)) valid.push_back(v);
    }
    const auto rank = [&](double p) {
      const auto at = valid.begin() + static_cast<std::ptrdiff_t>(std::floor(p * (valid.size() - 1) + 0.5));
      std::nth_element(valid.begin(), at, valid.end());
      return *at;
    };
    const double low = rank(0.02), high = rank(0.98);

    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
    ASSERT_EQ(hr, S_OK);
    Ref<IImageDiagnostics> diagnostics(NewDiagnostics());
    char stretch[256];
    ASSERT_EQ(diagnostics->GetLastOpenStretch(stretch, sizeof stretch), S_OK);
    double measuredLow = 0, measuredHigh = 0;
    ASSERT_EQ(std::sscanf(stretch, "%lf to %lf", &measuredLow, &measuredHigh), 2) << stretch;
    EXPECT_NEAR(measuredLow, low, 0.03 * (high - low)) << stretch;
    EXPECT_NEAR(measuredHigh, high, 0.03 * (high - low)) << stretch;
  }
}

}  // namespace
}  // namespace vemo::test
