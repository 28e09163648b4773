// Files that are not readable images fail to open, leave the out pointer null and never crash;
// truncated ones open while some of their data reads.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <random>

namespace vemo::test {
namespace {

class OpenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const ImageRecipe tiled{"good.tif", "GTiff", 300, 200, 3, GDT_Byte,
                            {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE"}, {2, 4}};
    const ImageRecipe striped{"good_striped.tif", "GTiff", 300, 200, 3, GDT_Byte, {}, {}};
    const ImageRecipe png{"good.png", "PNG", 120, 80, 3, GDT_Byte, {}, {}};
    const ImageRecipe jp2{"good.jp2", "JP2OpenJPEG", 256, 256, 3, GDT_Byte, {"RESOLUTIONS=3"}, {}};
    for (const ImageRecipe& r : {tiled, striped, png, jp2}) {
      WriteImage(r, dir_->File(r.name));
      std::vector<uint8_t> bytes = ReadBytes(dir_->File(r.name));
      bytes.resize(bytes.size() / 2);
      WriteBytes(dir_->File(std::string("truncated_") + r.name), bytes);
    }
    WriteBytes(dir_->File("empty.tif"), {});
    std::mt19937 random(7);
    std::vector<uint8_t> noise(5000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    WriteBytes(dir_->File("noise.tif"), noise);
    WriteBytes(dir_->File("noise.jp2"), noise);
    // A TIFF header followed by garbage.
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::copy(std::begin(tiff), std::end(tiff), noise.begin());
    WriteBytes(dir_->File("bad_header.tif"), noise);
    WriteBytes(dir_->File("text.png"), {'h', 'e', 'l', 'l', 'o', '\n'});
    mkdir(dir_->File("folder.tif").c_str(), 0700);
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* OpenTest::dir_ = nullptr;

TEST_F(OpenTest, ReadableImagesOpen) {
  for (const char* name : {"good.tif", "good_striped.tif", "good.png", "good.jp2"}) {
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(dir_->File(name).c_str(), &hr));
    EXPECT_EQ(hr, S_OK) << name;
    EXPECT_NE(source.p, nullptr) << name;
  }
}

TEST_F(OpenTest, BadFilesFailWithNullSource) {
  for (const char* name : {"missing.tif", "empty.tif", "noise.tif", "noise.jp2", "bad_header.tif", "text.png",
                           "folder.tif"}) {
    HRESULT hr = S_OK;
    IImageSource* source = OpenImage(dir_->File(name).c_str(), &hr);
    EXPECT_TRUE(FAILED(hr)) << name;
    EXPECT_EQ(source, nullptr) << name;
  }
}

// Cut to half its length, a file whose header and directory are whole still opens and shows what
// is there (damage_test.cpp). One in which no block reads any more does not: the single-tile
// JPEG 2000, whose only tile the cut reaches, and the small PNG, which GDAL decodes whole or not
// at all.
TEST_F(OpenTest, TruncatedFilesOpenWhileABlockReads) {
  for (const char* name : {"truncated_good.tif", "truncated_good_striped.tif"}) {
    HRESULT hr = E_FAIL;
    Ref<IImageSource> source(OpenImage(dir_->File(name).c_str(), &hr));
    EXPECT_EQ(hr, S_OK) << name;
    ASSERT_NE(source.p, nullptr) << name;
    // The top-left corner lies in the part that is there.
    TestRequest corner(0, 0, 16, 16, 1.0, {2, 1, 0});
    EXPECT_EQ(source->Decode(&corner.q, 2, 0), S_OK) << name;
  }
  for (const char* name : {"truncated_good.jp2", "truncated_good.png"}) {
    HRESULT hr = S_OK;
    IImageSource* source = OpenImage(dir_->File(name).c_str(), &hr);
    EXPECT_TRUE(FAILED(hr)) << name;
    EXPECT_EQ(source, nullptr) << name;
  }
}

TEST_F(OpenTest, NullAndEmptyPathsFail) {
  for (const char* path : {static_cast<const char*>(nullptr), "", "/vsimem/x.tif", "/vsicurl/http://localhost/x.tif"}) {
    HRESULT hr = S_OK;
    EXPECT_EQ(OpenImage(path, &hr), nullptr);
    EXPECT_TRUE(FAILED(hr));
  }
  Ref<IImageOpener> opener(NewOpener());
  ASSERT_NE(opener.p, nullptr);
  EXPECT_EQ(opener->Open(dir_->File("good.tif").c_str(), 0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace vemo::test
