// A header may declare blocks far larger than its image or its data, and GDAL allocates a whole
// block to read any pixel of it: such files are declined at open instead.
#include "component_module.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::test {
namespace {

TEST(GdalBlocks, BlocksBeyondTheBoundAreDeclined) {
  // A JP2 that OpenJPEG's direct path cannot read (no image header box) and GDAL can: a 100 x 80
  // image in one tile of 100 x 16777296 pixels, 1600 MiB.
  HRESULT hr = S_OK;
  IImageSource* source = OpenImage((std::string(VEMO_GDAL_TEST_DATA) + "/huge-block.jp2").c_str(), &hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  EXPECT_EQ(source, nullptr);
}

}  // namespace
}  // namespace vemo::test
