// GDAL does not remember a block that failed: every read whose window holds a bad JPEG 2000 tile
// decodes that tile again. A view of a damaged file must therefore try each bad block about once,
// not once for every part of the view that meets it (hundreds of times in a view of a file of
// 12 tiles, over a minute under a sanitizer), and later views not again. OpenJPEG's tile decode
// is counted here by interposing it for the component's GDAL.
#include "component_module.h"
#include "test_images.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::atomic<int> tileDecodes{0};

}  // namespace

extern "C" OPJ_BOOL OPJ_CALLCONV opj_get_decoded_tile(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* image,
                                                      OPJ_UINT32 tile) {
  using Decode = OPJ_BOOL(OPJ_CALLCONV*)(opj_codec_t*, opj_stream_t*, opj_image_t*, OPJ_UINT32);
  static const auto real = reinterpret_cast<Decode>(dlsym(RTLD_NEXT, "opj_get_decoded_tile"));
  ++tileDecodes;
  return real(codec, stream, image, tile);
}

namespace vemo::test {
namespace {

TEST(GdalBadBlocks, AViewTriesEachBadBlockAboutOnce) {
  // Found by fuzzing: 100 x 80 pixels of three 32-bit components (read by GDAL alone) in
  // 32-pixel tiles, most of which fail to decode in one band or another.
  const std::string path = std::string(VEMO_GDAL_TEST_DATA) + "/bad-tiles-32bit.jp2";
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
  ASSERT_EQ(hr, S_OK) << LastReason();
  // Whole-image scenes whose outputs straddle the tiles' edges (averaging), and one at full size.
  for (const double magnification : {0.96, 0.75, 0.3, 1.0}) {
    const double w = std::floor(100 * magnification), h = std::floor(80 * magnification);
    TestRequest request(0, 0, w, h, magnification, {2, 1, 0}, SampleTypeUInt8);
    tileDecodes = 0;
    ASSERT_EQ(source->Decode(&request.q, 2, 0), S_OK) << magnification;
    // 12 tiles: a good one decodes once, a bad one is tried by the read it first fails, alone,
    // and by the outputs next to it that GDAL's averaging reaches into it from (27 to 35 decodes
    // here; halving the parts that fail down to the output that crosses a tile's edge took 620).
    EXPECT_LE(tileDecodes.load(), 4 * 12) << "magnification " << magnification;
    EXPECT_NE(LastReason().find("did not decode"), std::string::npos) << LastReason();
  }
  // Blocks found bad stay known: the first view again decodes none of them, and shows the same.
  TestRequest first(0, 0, 96, 76, 0.96, {2, 1, 0}, SampleTypeUInt8);
  TestRequest again(0, 0, 96, 76, 0.96, {2, 1, 0}, SampleTypeUInt8);
  ASSERT_EQ(source->Decode(&first.q, 2, 0), S_OK);
  tileDecodes = 0;
  ASSERT_EQ(source->Decode(&again.q, 2, 0), S_OK);
  // At most the good tiles again (the view may read through another of GDAL's datasets, whose
  // block cache does not hold them yet); 35 when each view found the bad ones anew.
  EXPECT_LE(tileDecodes.load(), 12);
  EXPECT_EQ(again.storage, first.storage);
}

}  // namespace
}  // namespace vemo::test
