// A JPEG too small to code one bit per 8 x 8 block of the image it declares is declined at
// open, before GDAL runs its decoder over every block of it (seconds for a few hundred bytes).
#include "component_module.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::test {
namespace {

TEST(GdalJpeg, AJpegThatCannotHoldItsDeclaredSizeIsDeclined) {
  // Found by fuzzing: 611 bytes declaring 36112 x 33393 pixels of 12-bit samples.
  HRESULT hr = S_OK;
  IImageSource* source =
      OpenImage((std::string(VEMO_GDAL_TEST_DATA) + "/jpeg-declares-1.2-gigapixels.jpg").c_str(), &hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  EXPECT_EQ(source, nullptr);
}

}  // namespace
}  // namespace vemo::test
