// GDAL does not remember a block that failed: every read whose window holds a bad JPEG 2000 tile
// decodes that tile again. A view of a damaged file must therefore try each bad block about once,
// not once for every part of the view that meets it (hundreds of times in a view of a file of
// 12 tiles, over a minute under a sanitizer), and later views not again. OpenJPEG's tile decode
// is counted here by interposing it for the component's GDAL.
#include "component_module.h"
#include "j2k_writer.h"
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
std::atomic<int> headerReads{0};   // one for each block GDAL decodes

}  // namespace

extern "C" OPJ_BOOL OPJ_CALLCONV opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image) {
  using Read = OPJ_BOOL(OPJ_CALLCONV*)(opj_stream_t*, opj_codec_t*, opj_image_t**);
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "opj_read_header"));
  ++headerReads;
  return real(stream, codec, image);
}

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
  // Found by fuzzing (its 65528 layers, which are refused now, set to 1): 100 x 80 pixels of three
  // 32-bit components (read by GDAL alone) in 32-pixel tiles, most of which fail to decode in one
  // band or another.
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
    // and by the outputs next to it that GDAL's averaging reaches into it from (6 decodes in the
    // first view here, none later; halving the parts that fail down to the output that crosses a
    // tile's edge, each part decoding the bad tiles again, took 620).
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
  // block cache does not hold them yet).
  EXPECT_LE(tileDecodes.load(), 12);
  EXPECT_EQ(again.storage, first.storage);
}

// A file none of whose blocks reads is refused after its level 0 is tried at a lattice of
// blocks; on a level of four blocks the lattice of 16 meets each of them again and again.
TEST(GdalBadBlocks, OpeningTriesEachBlockOnce) {
  TempDir dir;
  // Signed samples (GDAL alone reads them), 32 x 32 pixels in 16-pixel tiles, tile 1's tile-part
  // header overwritten: OpenJPEG then decodes no tile of it.
  std::vector<uint8_t> bytes =
      jp2::test::WriteJ2k({.width = 32, .height = 32, .components = 3, .signedSamples = true, .tileSize = 16});
  ASSERT_FALSE(bytes.empty());
  size_t at = 0;
  for (size_t i = 2; i + 6 <= bytes.size() && at == 0; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0x90 && (bytes[i + 4] << 8 | bytes[i + 5]) == 1) at = i + 12;
  }
  ASSERT_NE(at, 0u);
  for (size_t i = 0; i < 24; ++i) bytes.at(at + i) = static_cast<uint8_t>(0xA5 ^ (i * 37));
  const std::string path = dir.File("no_tile_reads.j2k");
  jp2::test::WriteFile(path, bytes);
  headerReads = 0;
  HRESULT hr = S_OK;
  IImageSource* source = OpenImage(path.c_str(), &hr);
  EXPECT_EQ(source, nullptr);
  EXPECT_NE(LastReason().find("no block of the image reads"), std::string::npos) << LastReason();
  // A decode of each of the 4 blocks at most, GDAL's own at open included (19 before).
  EXPECT_LE(headerReads.load(), 6);
}

}  // namespace
}  // namespace vemo::test
