// Why a file went to the format it went to, and why a failure failed: the opener's
// IImageDiagnostics reports every format tried and keeps the cause of a failure per thread.
#include "component/image_diagnostics.h"
#include "component_module.h"
#include "test_images.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace vemo::test {
namespace {

struct Diagnostics {
  std::string reason;
  std::string report;
};

// What the component says about this thread's last call.
Diagnostics Ask() {
  Ref<IImageDiagnostics> diagnostics(NewDiagnostics());
  EXPECT_NE(diagnostics.p, nullptr);
  char reason[1024], report[2048];
  EXPECT_EQ(diagnostics->GetLastReason(reason, sizeof reason), S_OK);
  EXPECT_EQ(diagnostics->GetLastOpenReport(report, sizeof report), S_OK);
  return {reason, report};
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const ImageRecipe recipes[] = {
        {"tiled.tif", "GTiff", 300, 200, 3, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE"}, {2}},
        {"striped.tif", "GTiff", 300, 200, 3, GDT_Byte, {}, {}},
        {"image.png", "PNG", 120, 80, 3, GDT_Byte, {}, {}},
        {"image.jp2", "JP2OpenJPEG", 256, 256, 3, GDT_Byte, {"RESOLUTIONS=3"}, {}},
    };
    for (const ImageRecipe& r : recipes) WriteImage(r, dir_->File(r.name));
    WriteBytes(dir_->File("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    // A tiled TIFF whose first tile's data is overwritten: it opens (the check reads the first
    // or the last tile of each level) and a view over that tile shows it as background.
    WriteImage(recipes[0], dir_->File("bad_tile.tif"));
    GDALDatasetH dataset = GDALOpen(dir_->File("bad_tile.tif").c_str(), GA_ReadOnly);
    const char* offset = GDALGetMetadataItem(GDALGetRasterBand(dataset, 1), "BLOCK_OFFSET_0_0", "TIFF");
    ASSERT_NE(offset, nullptr);
    const auto at = static_cast<size_t>(std::strtoull(offset, nullptr, 10));
    GDALClose(dataset);
    std::vector<uint8_t> bytes = ReadBytes(dir_->File("bad_tile.tif"));
    for (size_t i = at; i < at + 64; ++i) bytes[i] = 0xFF;
    WriteBytes(dir_->File("bad_tile.tif"), bytes);
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* DiagnosticsTest::dir_ = nullptr;

TEST_F(DiagnosticsTest, EveryFormatTriedIsReportedWithWhyItDeclined) {
  const struct {
    const char* file;
    const char* report;
  } cases[] = {
      {"tiled.tif", "jp2: declined: not a JPEG 2000 file\ntiff: opened\n"},
      {"striped.tif",
       "jp2: declined: not a JPEG 2000 file\ntiff: declined: level 0 is in strips, which go to GDAL\ngdal: opened\n"},
      {"image.png", "jp2: declined: not a JPEG 2000 file\ntiff: declined: not a TIFF file\ngdal: opened\n"},
      {"image.jp2", "jp2: opened\n"},
  };
  for (const auto& c : cases) {
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(dir_->File(c.file).c_str(), &hr));
    ASSERT_EQ(hr, S_OK) << c.file;
    const Diagnostics d = Ask();
    EXPECT_EQ(d.report, c.report) << c.file;
    EXPECT_EQ(d.reason, "") << c.file << ": a successful open leaves no reason";
  }
}

TEST_F(DiagnosticsTest, AFailureNamesItsCause) {
  HRESULT hr = S_OK;
  Ref<IImageSource> none(OpenImage(dir_->File("notes.txt").c_str(), &hr));
  EXPECT_LT(hr, 0);
  EXPECT_EQ(Ask().reason, "not an image in a raster format that GDAL reads");
  Ref<IImageSource> missing(OpenImage(dir_->File("missing.tif").c_str(), &hr));
  EXPECT_EQ(Ask().reason, "no such file");

  // A decode that meets the damaged tile draws the rest and keeps libtiff's message, carried
  // back from the worker thread that decoded it to the caller's, with the count of such tiles.
  Ref<IImageSource> source(OpenImage(dir_->File("bad_tile.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  TestRequest request(0, 0, 128, 64, 1.0, {2, 1, 0});
  EXPECT_EQ(source->Decode(&request.q, 2, 0), S_OK);
  std::string reason = Ask().reason;
  EXPECT_EQ(reason.rfind("1 of 2 tiles of the view did not decode and show the background: "
                         "TIFF tile 0,0 of level 0: libtiff: ",
                         0),
            0u)
      << reason;
  // A view of that tile alone fails, with the same message.
  TestRequest inside(0, 0, 64, 64, 1.0, {2, 1, 0});
  EXPECT_EQ(source->Decode(&inside.q, 2, 0), E_FAIL);
  reason = Ask().reason;
  EXPECT_EQ(reason.rfind("no tile of the view decoded (1 failed): TIFF tile 0,0 of level 0: libtiff: ", 0), 0u)
      << reason;
  // The next whole decode clears it.
  TestRequest elsewhere(256, 128, 32, 32, 1.0, {2, 1, 0});
  EXPECT_EQ(source->Decode(&elsewhere.q, 2, 0), S_OK);
  EXPECT_EQ(Ask().reason, "");

  // A file in which no block reads any more is refused, with GDAL's message: the small PNG cut in
  // half, which GDAL decodes whole or not at all.
  std::vector<uint8_t> bytes = ReadBytes(dir_->File("image.png"));
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir_->File("cut.png"), bytes);
  Ref<IImageSource> cutPng(OpenImage(dir_->File("cut.png").c_str(), &hr));
  EXPECT_LT(hr, 0);
  reason = Ask().reason;
  EXPECT_EQ(reason.rfind("no block of the image reads (first and last blocks of each level, 16 more of level 0): "
                         "level 0: GDAL: ",
                         0),
            0u)
      << reason;
  // A JPEG 2000 cut inside its only tile is refused by the jp2 entry itself: GDAL's driver, over
  // OpenJPEG, would run past the end of the codestream.
  bytes = ReadBytes(dir_->File("image.jp2"));
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir_->File("cut.jp2"), bytes);
  Ref<IImageSource> cutJp2(OpenImage(dir_->File("cut.jp2").c_str(), &hr));
  EXPECT_LT(hr, 0);
  const Diagnostics d = Ask();
  EXPECT_EQ(d.reason, "the file holds no whole codestream tile");
  EXPECT_EQ(d.report, "jp2: declined: the file holds no whole codestream tile\n");
}

TEST_F(DiagnosticsTest, ReasonsAreKeptPerThread) {
  HRESULT hr = S_OK;
  Ref<IImageSource> none(OpenImage(dir_->File("notes.txt").c_str(), &hr));
  std::string other;
  std::thread([&] { other = Ask().reason; }).join();
  EXPECT_EQ(other, "");
  EXPECT_NE(Ask().reason, "");
}

TEST_F(DiagnosticsTest, TextsAreCutToTheBuffer) {
  HRESULT hr = S_OK;
  Ref<IImageSource> none(OpenImage(dir_->File("notes.txt").c_str(), &hr));
  Ref<IImageDiagnostics> diagnostics(NewDiagnostics());
  ASSERT_NE(diagnostics.p, nullptr);
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(diagnostics->GetLastReason(small, sizeof small), S_OK);
  EXPECT_STREQ(small, "not");
  EXPECT_EQ(diagnostics->GetLastReason(nullptr, 4), E_POINTER);
  EXPECT_EQ(diagnostics->GetLastReason(small, 0), E_INVALIDARG);
}

}  // namespace
}  // namespace vemo::test
