// A JPEG-compressed strip file with no overviews, 65429 x 22017 pixels in 2964 bytes: a view of
// the whole of it, zoomed out, needs every strip. GDAL fails on its first 3 strips and reads the
// other 413 (as black), so the view is drawn with the first row of tiles as background
// (damage_test.cpp), within the fuzzing limits (2 GiB resident), not after gathering gigabytes
// of tiles.
#include "component_module.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

namespace vemo::test {
namespace {

long PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST(GdalStrips, AZoomedOutViewOfALargeStripFileStaysWithinBounds) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(
      OpenImage((std::string(VEMO_GDAL_TEST_DATA) + "/no-overviews-jpeg-strips.tif").c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  ImageDescription description{};
  ASSERT_EQ(source->GetDescription(&description), S_OK);
  ASSERT_EQ(description.width, 65429);
  const long before = PeakResidentMiB();
  // 1:64, the whole image in 1023 x 345 pixels.
  TestRequest request(0, 0, 1023, 345, 1.0 / 64, {2, 1, 0});
  EXPECT_EQ(source->Decode(&request.q, 2, 0), S_OK);
  EXPECT_LT(PeakResidentMiB() - before, 1536) << "MiB more at the peak";
}

}  // namespace
}  // namespace vemo::test
