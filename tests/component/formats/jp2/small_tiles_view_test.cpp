// Views of 12 x 12 JPEG 2000 images in codestream tiles of 4 pixels, through the loaded module:
// at 1:4 each tile is one pixel, below it tiles vanish at some reductions, and every view at
// levels -1 to -3 (and between) decodes, whole or tile by tile.
#include "component_module.h"
#include "j2k_writer.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemo::test {
namespace {

TEST(Jp2SmallTiles, ViewsAtEveryLevelDecode) {
  TempDir dir;
  // Empty packets decode to 128 everywhere; resolutions beyond what 4-pixel tiles can be halved
  // into leave reduced tiles with no pixels.
  for (const int32_t resolutions : {3, 4, 6}) {
    SCOPED_TRACE(testing::Message() << resolutions << " resolutions");
    const std::string path = dir.File("flat" + std::to_string(resolutions) + ".j2k");
    jp2::test::WriteFile(path, jp2::test::WriteEmptyJ2k(12, 12, 4, resolutions));
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
    ASSERT_EQ(hr, S_OK);
    for (const double m : {0.5, 0.25, 0.2, 0.125}) {
      // The whole image, then each codestream tile's square alone.
      for (int t = -1; t < 9; ++t) {
        const double x = t < 0 ? 0 : 4 * (t % 3), y = t < 0 ? 0 : 4 * (t / 3), side = (t < 0 ? 12 : 4) * m;
        TestRequest request(x, y, std::max(1.0, std::floor(side)), std::max(1.0, std::floor(side)), m, {0});
        ASSERT_EQ(source->Decode(&request.q, 2, 0), S_OK) << "magnification " << m << ", tile " << t;
        // The first output pixel's centre; past the image's edge it is background.
        const bool inside = x + 0.5 / m < 12 && y + 0.5 / m < 12;
        EXPECT_EQ(request.At(0, 0, 0), inside ? 128 : 0) << "magnification " << m << ", tile " << t;
      }
    }
  }
  // Content written by OpenJPEG's encoder, in three 8-bit bands.
  const std::string path = dir.File("small_tiles.j2k");
  jp2::test::WriteFile(path, jp2::test::WriteJ2k({.width = 12, .height = 12, .components = 3, .tileSize = 4,
                                                  .resolutions = 3}));
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  for (const double m : {0.5, 0.25, 0.125}) {
    TestRequest request(0, 0, std::floor(12 * m), std::floor(12 * m), m, {2, 1, 0});
    EXPECT_EQ(source->Decode(&request.q, 2, 0), S_OK) << "magnification " << m;
  }
}

}  // namespace
}  // namespace vemo::test
