// Files found by fuzzing that once took the host down inside Open: they now fail to open with
// the format error, or open where nothing reads them unsafely, and the process lives on.
#include "component_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

std::string Fixture(const char* name) { return std::string(VEMO_COM_TEST_DATA) + "/" + name; }

// A view of a damaged file may succeed or fail, but returns with its buffer's guards whole.
void ExpectViewWithinBounds(IImageSource* source, int32_t width, int32_t height, double magnification,
                            std::vector<int32_t> bands) {
  TestRequest request(0, 0, width, height, magnification, std::move(bands));
  const HRESULT decoded = source->Decode(&request.q, 2, 0);
  EXPECT_TRUE(decoded == S_OK || decoded == E_FAIL) << decoded << " at " << magnification;
  EXPECT_TRUE(request.GuardsIntact()) << magnification;
}

TEST(FuzzedFiles, DamagedFilesFailToOpenWithoutAbortingTheHost) {
  const char* const cases[] = {
      // A JP2 without an image header box, whose codestream GDAL's driver hands OpenJPEG over
      // that stream all the same, with the same end.
      "codec-assertion-no-ihdr.jp2",
      // A damaged signature box: GDAL's driver still takes the file for JPEG 2000.
      "codec-assertion-bad-signature.jp2",
      // Declined by the direct path for mixed precision, its codestream box ending, without an
      // end marker, before the file does.
      "codec-assertion-mixed-precision.jp2",
  };
  for (const char* name : cases) {
    HRESULT hr = S_OK;
    IImageSource* source = OpenImage(Fixture(name).c_str(), &hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)) << name;
    EXPECT_EQ(source, nullptr) << name;
  }
}

// A JP2 whose last tile-part ends its codestream box without an end marker, with more bytes
// after the box: read whole, OpenJPEG fails on it, and through GDAL's stream it asserts and
// aborts. Its tile-part index, which stops at the box's end and supplies the end marker, holds
// every tile whole: the direct path opens it and GDAL's driver never sees it.
TEST(FuzzedFiles, ACodestreamBoxWithoutItsEndMarkerOpensThroughItsIndex) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(Fixture("codec-assertion.jp2").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  for (const double m : {1.0, 0.5, 0.25, 2.0}) {
    TestRequest request(0, 0, 150, 100, m, {0});
    EXPECT_EQ(source->Decode(&request.q, 2, 0), S_OK) << m;
    EXPECT_TRUE(request.GuardsIntact());
  }
}

// Opens a fixture that must open into `source`, and describes it.
void OpenDescribed(const char* name, Ref<IImageSource>* source, ImageDescription* description) {
  HRESULT hr = E_FAIL;
  source->p = OpenImage(Fixture(name).c_str(), &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(source->p->GetDescription(description), S_OK);
}

// A BMP of 20 x 2147483647 pixels in 743 bytes: opening counts and probes its blocks without an
// overflow (found by UBSan), and a view of it returns with its buffer's guards whole.
TEST(FuzzedFiles, AHugeDeclaredImageOpensAndViewsWithinBounds) {
  Ref<IImageSource> source;
  ImageDescription description{};
  ASSERT_NO_FATAL_FAILURE(OpenDescribed("huge-height.bmp", &source, &description));
  EXPECT_EQ(description.height, 2147483647);
  ExpectViewWithinBounds(source.p, 16, 16, 1.0, {2, 1, 0});
}

// A damaged JPEG 2000 whose cells, decoded together with the rest of their codestream tile, were
// cut from a decoded tile smaller than they reach (a heap over-read found by fuzz_jp2): every
// view of it returns with its buffer's guards whole.
TEST(FuzzedFiles, CellsReachingPastTheirDecodedTileAreReadAlone) {
  Ref<IImageSource> source;
  ImageDescription description{};
  ASSERT_NO_FATAL_FAILURE(OpenDescribed("cells-past-their-tile.jp2", &source, &description));
  const int32_t w = std::min(description.width, 1024), h = std::min(description.height, 1024);
  for (const double m : {1.0, 0.25, 96.0 / std::max(description.width, description.height), 4.0}) {
    ExpectViewWithinBounds(source.p, w, h, m, {0});
  }
}

}  // namespace
}  // namespace vemo::test
