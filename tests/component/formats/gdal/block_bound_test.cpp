// A header may declare blocks far larger than its image or its data, and GDAL allocates a whole
// block to read any pixel of it: such files are declined at open instead.
#include "component_module.h"
#include "j2k_writer.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::test {
namespace {

TEST(GdalBlocks, BlocksBeyondTheBoundAreDeclined) {
  TempDir dir;
  // Signed samples, which only GDAL reads: a 100 x 80 image in one nominal tile of 100 x 16777296
  // pixels, a block of 1600 MiB.
  std::vector<uint8_t> codestream = jp2::test::WriteJ2k({.width = 100, .height = 80, .signedSamples = true});
  const std::string plain = dir.File("signed.j2k"), tall = dir.File("signed_tall_tile.j2k");
  jp2::test::WriteFile(plain, codestream);
  jp2::test::SetTileSize(&codestream, 100, 16777296);
  jp2::test::WriteFile(tall, codestream);
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(plain.c_str(), &hr));
  EXPECT_EQ(hr, S_OK);
  IImageSource* declined = OpenImage(tall.c_str(), &hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  EXPECT_EQ(declined, nullptr);
}

// GDAL's JPEG 2000 driver reads an overview of a file whose one tile is larger than its image as
// one block, and OpenJPEG decodes it into 32-bit samples first: a 3896-byte codestream of
// 4259669 x 80 pixels (mixed precision, so GDAL's) made a read of its overview hold 511 MiB of
// blocks and 1 GiB in OpenJPEG. Counted together they are beyond the bound.
TEST(GdalBlocks, AJpeg2000BlockCountsTheCodecsSamples) {
  HRESULT hr = S_OK;
  IImageSource* declined = OpenImage((std::string(VEMO_GDAL_TEST_DATA) + "/wide-one-tile-mixed-precision.j2k").c_str(), &hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  EXPECT_EQ(declined, nullptr);
}

}  // namespace
}  // namespace vemo::test
