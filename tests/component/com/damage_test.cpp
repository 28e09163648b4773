// A bad tile spoils only its own area: a tile, strip or block whose data does not decode shows
// the background (0 in every sample), the rest of the view is drawn, Decode succeeds and the
// reason names the part and what the codec said; a view of bad parts only fails. Truncated files
// whose header and directory read open and show what is there. Every fixture is checked against
// GDAL's own reading of the same file block by block: where GDAL reads a block, the view shows
// exactly its samples (8-bit or 16-bit at level 0, nearest); where GDAL fails, the background.
#include "component/image_diagnostics.h"
#include "component_module.h"
#include "test_images.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vemo::test {
namespace {

// What the component says about this thread's last call: why it failed, or what it left out.
std::string Ask(HRESULT (STDMETHODCALLTYPE IImageDiagnostics::*getter)(char*, int32_t)) {
  Ref<IImageOpener> opener(NewOpener());
  IImageDiagnostics* raw = nullptr;
  EXPECT_EQ(opener->QueryInterface(IID_IImageDiagnostics, reinterpret_cast<void**>(&raw)), S_OK);
  Ref<IImageDiagnostics> diagnostics(raw);
  char text[2048];
  EXPECT_EQ((diagnostics.p->*getter)(text, sizeof text), S_OK);
  return text;
}

std::string LastReason() { return Ask(&IImageDiagnostics::GetLastReason); }

// Level 0 as GDAL reads it block by block: a block that GDAL fails to read is 0s and unreadable.
struct GdalBlocks {
  int width = 0, height = 0, blockWidth = 0, blockHeight = 0, across = 0, down = 0;
  std::vector<bool> readable;        // by block, row by row
  std::vector<double> samples;       // pixel-interleaved over the bands asked for
  int bands = 0;

  bool Readable(int x, int y) const { return readable[static_cast<size_t>(y / blockHeight * across + x / blockWidth)]; }
  double At(int x, int y, int band) const { return samples[(static_cast<size_t>(y) * width + x) * bands + band]; }
  size_t Unreadable() const { return static_cast<size_t>(std::count(readable.begin(), readable.end(), false)); }
};

GdalBlocks ReadBlocks(const std::string& path, const std::vector<int>& bands) {
  GdalBlocks g;
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr) << path;
  if (ds == nullptr) {
    CPLPopErrorHandler();
    return g;
  }
  g.width = GDALGetRasterXSize(ds);
  g.height = GDALGetRasterYSize(ds);
  GDALGetBlockSize(GDALGetRasterBand(ds, 1), &g.blockWidth, &g.blockHeight);
  g.across = (g.width + g.blockWidth - 1) / g.blockWidth;
  g.down = (g.height + g.blockHeight - 1) / g.blockHeight;
  g.bands = static_cast<int>(bands.size());
  g.samples.assign(static_cast<size_t>(g.width) * g.height * g.bands, 0.0);
  std::vector<int> bandMap;
  for (int b : bands) bandMap.push_back(b + 1);
  for (int r = 0; r < g.down; ++r) {
    for (int c = 0; c < g.across; ++c) {
      const int x = c * g.blockWidth, y = r * g.blockHeight;
      const int w = std::min(g.blockWidth, g.width - x), h = std::min(g.blockHeight, g.height - y);
      std::vector<double> block(static_cast<size_t>(w) * h * g.bands);
      const GSpacing pixel = 8 * g.bands;
      const bool ok = GDALDatasetRasterIOEx(ds, GF_Read, x, y, w, h, block.data(), w, h, GDT_Float64, g.bands,
                                            bandMap.data(), pixel, pixel * w, 8, nullptr) == CE_None;
      g.readable.push_back(ok);
      if (!ok) continue;
      for (int j = 0; j < h; ++j) {
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(j) * w * g.bands, w * g.bands,
                    g.samples.begin() + (static_cast<std::ptrdiff_t>(y + j) * g.width + x) * g.bands);
      }
    }
  }
  GDALClose(ds);
  CPLPopErrorHandler();
  return g;
}

// The byte offset of block (column, row) of band 1 of a TIFF, from GDAL's TIFF metadata.
size_t BlockOffset(const std::string& path, int column, int row) {
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(dataset, nullptr);
  const std::string item = "BLOCK_OFFSET_" + std::to_string(column) + "_" + std::to_string(row);
  const char* offset = GDALGetMetadataItem(GDALGetRasterBand(dataset, 1), item.c_str(), "TIFF");
  EXPECT_NE(offset, nullptr) << item;
  const size_t at = offset != nullptr ? static_cast<size_t>(std::strtoull(offset, nullptr, 10)) : 0;
  GDALClose(dataset);
  return at;
}

void Overwrite(const std::string& path, size_t at, size_t count) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_LE(at + count, bytes.size());
  for (size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
  WriteBytes(path, bytes);
}

void Truncate(const std::string& path, double keep) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * keep));
  WriteBytes(path, bytes);
}

// The byte offset of a JPEG 2000 codestream tile's first tile-part (its SOT marker).
size_t TilePartOffset(const std::vector<uint8_t>& bytes, int tile) {
  for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0x90 && bytes[i + 2] == 0 && bytes[i + 3] == 10 &&
        (bytes[i + 4] << 8 | bytes[i + 5]) == tile) {
      return i;
    }
  }
  ADD_FAILURE() << "no tile-part of tile " << tile;
  return 0;
}

class DamageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::vector<std::string> tiled = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE"};
    // A tiled TIFF, read directly through libtiff, with tile 2,1 overwritten by garbage.
    WriteImage({"bad_tile.tif", "GTiff", 300, 200, 3, GDT_Byte, tiled, {2}}, Path("bad_tile.tif"));
    Overwrite(Path("bad_tile.tif"), BlockOffset(Path("bad_tile.tif"), 2, 1), 48);
    // A tiled TIFF cut to 60 % of its length: its overviews, written after level 0, are gone with
    // their directories, and the last rows of level 0's tiles.
    WriteImage({"truncated_tiled.tif", "GTiff", 300, 200, 3, GDT_Byte, tiled, {2, 4}}, Path("truncated_tiled.tif"));
    Truncate(Path("truncated_tiled.tif"), 0.6);
    // A striped TIFF (read through GDAL, several strips to a tile) cut to 60 %.
    WriteImage({"truncated_striped.tif", "GTiff", 300, 200, 3, GDT_Byte, {"COMPRESS=DEFLATE"}, {}},
               Path("truncated_striped.tif"));
    Truncate(Path("truncated_striped.tif"), 0.6);
    // Signed 16-bit samples in strips, which GDAL reads straight, one strip overwritten.
    WriteImage({"bad_strip16.tif", "GTiff", 260, 180, 1, GDT_Int16, {"COMPRESS=DEFLATE", "BLOCKYSIZE=16"}, {}},
               Path("bad_strip16.tif"));
    Overwrite(Path("bad_strip16.tif"), BlockOffset(Path("bad_strip16.tif"), 0, 4), 40);
    // A JPEG 2000 of 4 x 4 tiles, decoded directly through OpenJPEG, whose tile 5's tile-part
    // header (after its SOT marker segment) is overwritten; and one cut to 60 %.
    const ImageRecipe jp2{"bad_tile.jp2", "JP2OpenJPEG", 512, 512, 3, GDT_Byte,
                          {"BLOCKXSIZE=128", "BLOCKYSIZE=128", "RESOLUTIONS=3", "REVERSIBLE=YES", "QUALITY=100"}, {}};
    WriteImage(jp2, Path("bad_tile.jp2"));
    std::vector<uint8_t> bytes = ReadBytes(Path("bad_tile.jp2"));
    Overwrite(Path("bad_tile.jp2"), TilePartOffset(bytes, 5) + 12, 200);
    WriteImage(jp2, Path("truncated.jp2"));
    Truncate(Path("truncated.jp2"), 0.6);
    // A tiled TIFF whose first overview has its first and last tiles overwritten.
    WriteImage({"bad_overview.tif", "GTiff", 300, 200, 3, GDT_Byte, tiled, {2, 4}}, Path("bad_overview.tif"));
    WriteImage({"good_overview.tif", "GTiff", 300, 200, 3, GDT_Byte, tiled, {2, 4}}, Path("good_overview.tif"));
    GDALDatasetH dataset = GDALOpen(Path("bad_overview.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    GDALRasterBandH overview = GDALGetOverview(GDALGetRasterBand(dataset, 1), 0);
    ASSERT_EQ(GDALGetRasterBandXSize(overview), 150);
    std::vector<size_t> offsets;
    for (const char* item : {"BLOCK_OFFSET_0_0", "BLOCK_OFFSET_2_1"}) {
      const char* offset = GDALGetMetadataItem(overview, item, "TIFF");
      ASSERT_NE(offset, nullptr);
      offsets.push_back(static_cast<size_t>(std::strtoull(offset, nullptr, 10)));
    }
    GDALClose(dataset);
    for (size_t at : offsets) Overwrite(Path("bad_overview.tif"), at, 48);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string Path(const std::string& name) { return dir_->File(name); }
  static TempDir* dir_;
};
TempDir* DamageTest::dir_ = nullptr;

// The whole of level 0 in one view at magnification 1 (nearest), opened by `format`: every pixel
// is GDAL's where GDAL reads its block, and 0 where GDAL does not.
void ExpectGdalsPixels(const std::string& path, const char* format, int32_t sampleType,
                       const std::vector<int32_t>& bands, size_t* backgroundBlocks) {
  const GdalBlocks g = ReadBlocks(path, std::vector<int>(bands.begin(), bands.end()));
  ASSERT_GT(g.width, 0);
  *backgroundBlocks = g.Unreadable();
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
  ASSERT_EQ(hr, S_OK) << path << ": " << LastReason();
  const std::string report = Ask(&IImageDiagnostics::GetLastOpenReport);
  EXPECT_NE(report.find(std::string(format) + ": opened\n"), std::string::npos) << report;
  TestRequest request(0, 0, g.width, g.height, 1.0, bands, sampleType);
  ASSERT_EQ(source->Decode(&request.q, 2, 0), S_OK) << LastReason();
  ASSERT_TRUE(request.GuardsIntact());
  size_t mismatches = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      for (int b = 0; b < g.bands; ++b) {
        const double expected = g.Readable(x, y) ? g.At(x, y, b) : 0.0;
        if (request.At(x, y, b) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << path << " pixel " << x << "," << y << " band " << b << ": " << request.At(x, y, b)
                        << ", GDAL " << (g.Readable(x, y) ? "reads " : "fails, so background ") << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << path;
}

TEST_F(DamageTest, EachFixtureShowsGdalsPixelsWhereGdalReadsAndBackgroundElsewhere) {
  const struct {
    const char* file;
    const char* format;     // the path it takes: libtiff, GDAL's tiles, GDAL straight, OpenJPEG
    int32_t sampleType;
    std::vector<int32_t> bands;
    const char* reasonHas;  // what the reason names: the part and what the codec said
  } cases[] = {
      {"bad_tile.tif", "tiff", 0, {2, 1, 0}, "TIFF tile 2,1 of level 0: libtiff: "},
      {"truncated_tiled.tif", "tiff", 0, {2, 1, 0}, "of level 0: libtiff: "},
      {"truncated_striped.tif", "gdal", 0, {2, 1, 0}, "blocks of the tile did not decode and show the background: "
                                                      "block 0,"},
      {"bad_strip16.tif", "gdal", 3, {0}, "block 0,4 of level 0: GDAL: "},
      {"bad_tile.jp2", "jp2", 0, {2, 1, 0}, "JPEG 2000 tile 1,1 of level 0: OpenJPEG: "},
      {"truncated.jp2", "jp2", 0, {2, 1, 0}, "of level 0: the file ends before the end of codestream tile "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    size_t background = 0;
    ExpectGdalsPixels(Path(c.file), c.format, c.sampleType, c.bands, &background);
    // Each fixture has damage that GDAL meets too, and most of it reads.
    const GdalBlocks g = ReadBlocks(Path(c.file), {0});
    EXPECT_GT(background, 0u);
    EXPECT_LT(background, g.readable.size());
    const std::string reason = LastReason();
    EXPECT_NE(reason.find(" of the view did not decode and show the background: "), std::string::npos) << reason;
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
  }
}

TEST_F(DamageTest, TheReasonCountsTheViewsDamagedTilesAndAWholeViewClearsIt) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(Path("bad_tile.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  // 192 x 128 pixels from (64, 0): tiles 1..3 x 0..1, of which 2,1 is bad.
  TestRequest view(64, 0, 192, 128, 1.0, {2, 1, 0});
  ASSERT_EQ(source->Decode(&view.q, 2, 0), S_OK);
  EXPECT_EQ(LastReason().rfind("1 of 6 tiles of the view did not decode and show the background: TIFF tile 2,1 "
                               "of level 0: libtiff: ",
                               0),
            0u)
      << LastReason();
  // The bad tile's pixels are background; its neighbours' are not.
  EXPECT_EQ(view.At(64 + 10, 64 + 10, 0), 0);
  EXPECT_NE(view.At(10, 64 + 10, 0) + view.At(10, 64 + 11, 1), 0);
  // A view away from the bad tile leaves no reason.
  TestRequest clean(0, 0, 64, 64, 1.0, {2, 1, 0});
  ASSERT_EQ(source->Decode(&clean.q, 2, 0), S_OK);
  EXPECT_EQ(LastReason(), "");
  // Zoomed out to level 1 (an overview of the file, whole), nothing is damaged.
  TestRequest overview(0, 0, 300, 200, 0.5, {2, 1, 0});
  ASSERT_EQ(source->Decode(&overview.q, 2, 0), S_OK);
  EXPECT_EQ(LastReason(), "");
  // Zoomed out past the overview, resampled from it: still nothing damaged. At magnification 1.5
  // over level 0, the bad tile is background again.
  TestRequest enlarged(96, 32, 160, 96, 1.5, {2, 1, 0});
  ASSERT_EQ(source->Decode(&enlarged.q, 2, 0), S_OK);
  EXPECT_EQ(LastReason().rfind("1 of ", 0), 0u) << LastReason();
}

TEST_F(DamageTest, AViewWhoseEveryPartFailsFails) {
  const struct {
    const char* file;
    double x, y, width, height;
    int32_t sampleType;
    std::vector<int32_t> bands;
    const char* reason;
  } cases[] = {
      {"bad_tile.tif", 130, 70, 50, 50, 0, {2, 1, 0},
       "no tile of the view decoded (1 failed): TIFF tile 2,1 of level 0: libtiff: "},
      {"bad_strip16.tif", 10, 66, 100, 10, 3, {0},
       "no block of the view decoded (1 failed): block 0,4 of level 0: GDAL: "},
      {"bad_tile.jp2", 140, 140, 100, 100, 0, {2, 1, 0},
       "no tile of the view decoded (1 failed): JPEG 2000 tile 1,1 of level 0: OpenJPEG: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(Path(c.file).c_str(), &hr));
    ASSERT_EQ(hr, S_OK);
    TestRequest request(c.x, c.y, c.width, c.height, 1.0, c.bands, c.sampleType);
    EXPECT_EQ(source->Decode(&request.q, 2, 0), E_FAIL);
    EXPECT_EQ(LastReason().rfind(c.reason, 0), 0u) << LastReason();
    EXPECT_TRUE(request.GuardsIntact());
  }
}

// Zoomed out (area averaging) a damaged strip of the GDAL direct path blanks the output rows
// that meet it, and at most the output row next to them: GDAL's averaging reads a level row past
// each output's footprint.
TEST_F(DamageTest, AReducedViewOfTheDirectPathBlanksOnlyWhatMeetsTheBadStrip) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(Path("bad_strip16.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  // At a quarter of full size, output row j covers image rows [4j, 4j + 4); strip 4 is rows 64..79.
  TestRequest request(0, 0, 260, 180, 0.25, {0}, 3);
  ASSERT_EQ(source->Decode(&request.q, 2, 0), S_OK) << LastReason();
  EXPECT_NE(LastReason().find("1 of 12 blocks of the view"), std::string::npos) << LastReason();
  for (int j = 0; j < 45; ++j) {
    int zeros = 0;
    for (int i = 0; i < 65; ++i) zeros += request.At(i, j, 0) == 0 ? 1 : 0;
    if (j == 15 || j == 20) {
      EXPECT_TRUE(zeros == 0 || zeros == 65) << "output row " << j;
    } else {
      EXPECT_EQ(zeros, j >= 16 && j < 20 ? 65 : 0) << "output row " << j;
    }
  }
}

// An overview neither of whose probed tiles reads is left out: views at its scale are made from
// level 0, whole, instead of showing its damage; libtiff still reads the file directly.
TEST_F(DamageTest, AnOverviewThatDoesNotReadIsLeftOut) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(Path("bad_overview.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK) << LastReason();
  EXPECT_NE(Ask(&IImageDiagnostics::GetLastOpenReport).find("tiff: opened\n"), std::string::npos);
  TestRequest half(0, 0, 300, 200, 0.5, {2, 1, 0});
  ASSERT_EQ(source->Decode(&half.q, 2, 0), S_OK);
  EXPECT_EQ(LastReason(), "");
  // The same view of the undamaged file comes from its overview, GDAL's 2 x 2 averages.
  Ref<IImageSource> good(OpenImage(Path("good_overview.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  TestRequest expected(0, 0, 300, 200, 0.5, {2, 1, 0});
  ASSERT_EQ(good->Decode(&expected.q, 2, 0), S_OK);
  double worst = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 150; ++x) {
      for (int b = 0; b < 3; ++b) worst = std::max(worst, std::abs(half.At(x, y, b) - expected.At(x, y, b)));
    }
  }
  // Averages of the same four samples, rounded alike or one apart.
  EXPECT_LE(worst, 1.0);
}

// Host threads viewing damaged files at once each get the serial pixels and their own reason:
// the damaged tiles' reasons reach each view from whichever thread decoded them.
TEST_F(DamageTest, ParallelViewsOfDamagedFilesMatchSerialOnes) {
  struct View {
    explicit View(IImageSource* s) : source(s) {}
    Ref<IImageSource> source;
    TestRequest expected{0, 0, 300, 200, 0.75, {0}};
    std::string reason;
  };
  std::vector<std::unique_ptr<View>> views;
  for (const char* name : {"bad_tile.tif", "truncated_striped.tif", "bad_strip16.tif", "truncated.jp2"}) {
    HRESULT hr = E_FAIL;
    auto view = std::make_unique<View>(OpenImage(Path(name).c_str(), &hr));
    ASSERT_EQ(hr, S_OK) << name;
    ASSERT_EQ(view->source->Decode(&view->expected.q, 2, 0), S_OK) << name;
    view->reason = LastReason();
    ASSERT_NE(view->reason, "") << name;
    views.push_back(std::move(view));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < 3; ++round) {
        const View& v = *views[static_cast<size_t>(t + round) % views.size()];
        TestRequest request(0, 0, 300, 200, 0.75, {0});
        if (v.source->Decode(&request.q, 2, 0) != S_OK || request.storage != v.expected.storage ||
            LastReason() != v.reason) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DamageTest, TruncatedFilesOpenWithTheLevelsThatRead) {
  // The truncated tiled TIFF lost its overviews' directories: one level, read through libtiff.
  for (const char* name : {"truncated_tiled.tif", "truncated_striped.tif", "truncated.jp2", "bad_tile.jp2"}) {
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(Path(name).c_str(), &hr));
    EXPECT_EQ(hr, S_OK) << name << ": " << LastReason();
  }
  // A fitted view of the truncated JPEG 2000 at its coarsest reduction shows its first half.
  HRESULT hr = E_FAIL;
  Ref<IImageSource> jp2(OpenImage(Path("truncated.jp2").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  TestRequest fitted(0, 0, 512, 512, 0.25, {2, 1, 0});
  ASSERT_EQ(jp2->Decode(&fitted.q, 2, 0), S_OK);
  EXPECT_NE(fitted.At(10, 10, 0) + fitted.At(11, 11, 1), 0);
  EXPECT_EQ(fitted.At(120, 120, 0), 0);
}

}  // namespace
}  // namespace vemo::test
