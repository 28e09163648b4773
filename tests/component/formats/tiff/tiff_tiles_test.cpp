// Tiled TIFF read straight through libtiff: every level gives exactly GDAL's pixels in any band
// order, files that libtiff should not read alone stay with GDAL, and a damaged tile fails its
// read instead of giving pixels.
#include "core/reason.h"
#include "formats/gdal/gdal_backend.h"
#include "formats/gdal/gdal_tiles.h"
#include "scene/pool/work_pool.h"
#include "test_images.h"
#include "formats/tiff/tiff_tiles.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/tile_cache.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>

namespace vemo::test {
namespace {

using component::RasterBackend;
using component::RasterInfo;

const ImageRecipe kDirect[] = {
    {"jpeg_ycbcr.tif", "GTiff", 700, 500, 3, GDT_Byte,
     {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}, {2, 4, 8}},
    {"deflate_grey.tif", "GTiff", 530, 300, 1, GDT_Byte,
     {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=128", "COMPRESS=DEFLATE", "PREDICTOR=2"}, {2, 4}},
    {"lzw_rgb16.tif", "GTiff", 400, 260, 3, GDT_UInt16,
     {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=LZW"}, {2}},
    {"rgba.tif", "GTiff", 300, 300, 4, GDT_Byte,
     {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=DEFLATE", "ALPHA=YES"}, {2}},
};

const ImageRecipe kLeftToGdal[] = {
    {"striped.tif", "GTiff", 300, 200, 3, GDT_Byte, {"COMPRESS=DEFLATE"}, {2}},
    {"small_tiles.tif", "GTiff", 300, 200, 3, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}, {}},
    {"float.tif", "GTiff", 200, 100, 1, GDT_Float32, {"TILED=YES"}, {}},
    {"planes.tif", "GTiff", 300, 200, 3, GDT_Byte, {"TILED=YES", "INTERLEAVE=BAND"}, {}},
};

RasterInfo InfoOf(const std::string& path) {
  const std::unique_ptr<RasterBackend> gdal = component::OpenGdalBackend(path.c_str());
  return gdal ? gdal->Info() : RasterInfo{};
}

// A whole level, nearest, through a backend, in the band order given.
std::vector<uint8_t> ReadLevel(RasterBackend& backend, int32_t level, const std::vector<int32_t>& bands) {
  const RasterInfo& info = backend.Info();
  const component::LevelSize size = info.levels.at(static_cast<size_t>(level));
  const int32_t sampleBytes = info.tileSampleBytes;
  const auto bandCount = static_cast<int32_t>(bands.size());
  std::vector<uint8_t> out(static_cast<size_t>(size.width) * size.height * bandCount * sampleBytes);
  component::WindowRead read;
  read.level = level;
  read.x = read.xStart = 0;
  read.y = read.yStart = 0;
  read.width = read.outWidth = size.width;
  read.height = read.outHeight = size.height;
  read.xStep = read.yStep = 1;
  read.bands = bands.data();
  read.bandCount = bandCount;
  read.format = sampleBytes == 1 ? component::SampleFormat::UInt8 : component::SampleFormat::UInt16;
  read.resampling = component::Resampling::Nearest;
  read.data = reinterpret_cast<std::byte*>(out.data());
  read.bandSpacing = sampleBytes;
  read.pixelSpacing = std::ptrdiff_t{bandCount} * sampleBytes;
  read.lineSpacing = read.pixelSpacing * size.width;
  EXPECT_TRUE(backend.ReadWindow(read)) << "level " << level;
  return out;
}

class TiffTilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (const ImageRecipe& r : kDirect) WriteImage(r, dir_->File(r.name));
    for (const ImageRecipe& r : kLeftToGdal) WriteImage(r, dir_->File(r.name));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const ImageRecipe& r) { return dir_->File(r.name); }

  std::unique_ptr<RasterBackend> Direct(const std::string& path) {
    std::unique_ptr<component::TileSource> source = component::OpenTiffTiles(path.c_str(), InfoOf(path));
    return source ? component::NewTiledBackend(std::move(source), cache_, pool_) : nullptr;
  }

  static TempDir* dir_;
  pool::WorkPool pool_{3};
  tiles::TileCache cache_{std::size_t{16} << 20, 4};
};

TempDir* TiffTilesTest::dir_ = nullptr;

TEST_F(TiffTilesTest, EveryLevelHoldsGdalsPixelsInAnyBandOrder) {
  for (const ImageRecipe& r : kDirect) {
    SCOPED_TRACE(r.name);
    const std::string path = Path(r);
    std::unique_ptr<RasterBackend> direct = Direct(path);
    ASSERT_NE(direct, nullptr) << "left to GDAL";
    tiles::TileCache off(0, 1);
    const std::unique_ptr<RasterBackend> gdal =
        component::NewTiledBackend(component::NewGdalTiles(component::OpenGdalBackend(path.c_str())), off, pool_);
    ASSERT_EQ(direct->Info().levels.size(), r.overviews.size() + 1);
    std::vector<int32_t> native(static_cast<size_t>(r.bands));
    std::iota(native.begin(), native.end(), 0);
    std::vector<int32_t> display = r.bands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
    std::vector<int32_t> repeated = {0, 0};
    for (int32_t level = 0; level < static_cast<int32_t>(direct->Info().levels.size()); ++level) {
      for (const std::vector<int32_t>* bands : {&native, &display, &repeated}) {
        SCOPED_TRACE(testing::Message() << "level " << level << ", " << bands->size() << " bands");
        EXPECT_EQ(ReadLevel(*direct, level, *bands), ReadLevel(*gdal, level, *bands));
      }
    }
  }
}

TEST_F(TiffTilesTest, OtherLayoutsAndExternalOverviewsStayWithGdal) {
  for (const ImageRecipe& r : kLeftToGdal) {
    const std::string path = Path(r);
    EXPECT_EQ(component::OpenTiffTiles(path.c_str(), InfoOf(path)), nullptr) << r.name;
  }
  // Overviews in a .ovr file beside the image are GDAL's to find.
  const std::string path = dir_->File("external.tif");
  WriteImage({"external.tif", "GTiff", 400, 400, 3, GDT_Byte, {"TILED=YES"}, {}}, path);
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(dataset, nullptr);
  int factors[] = {2, 4};
  ASSERT_EQ(GDALBuildOverviews(dataset, "AVERAGE", 2, factors, 0, nullptr, nullptr, nullptr), CE_None);
  GDALClose(dataset);
  const RasterInfo info = InfoOf(path);
  ASSERT_EQ(info.levels.size(), 3u);
  EXPECT_EQ(component::OpenTiffTiles(path.c_str(), info), nullptr);
  // Not a TIFF at all.
  const std::string png = dir_->File("image.png");
  WriteImage({"image.png", "PNG", 64, 64, 3, GDT_Byte, {}, {}}, png);
  EXPECT_EQ(component::OpenTiffTiles(png.c_str(), InfoOf(png)), nullptr);
}

// The Windows build's path, with no GDAL: libtiff describes the file itself and reads strips too.
// Every level still holds GDAL's pixels, the striped files included; what only GDAL reads is
// declined with that reason.
TEST_F(TiffTilesTest, WithoutGdalLibtiffDescribesTheFileAndReadsStrips) {
  std::vector<ImageRecipe> recipes(std::begin(kDirect), std::end(kDirect) - 1);  // not rgba.tif
  recipes.push_back(kLeftToGdal[0]);                                              // striped.tif
  recipes.push_back({"striped_grey16.tif", "GTiff", 333, 211, 1, GDT_UInt16, {"COMPRESS=LZW", "BLOCKYSIZE=7"}, {2}});
  recipes.push_back({"striped_jpeg.tif", "GTiff", 310, 190, 3, GDT_Byte,
                     {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR", "BLOCKYSIZE=16"}, {}});
  for (const ImageRecipe& r : recipes) {
    SCOPED_TRACE(r.name);
    const std::string path = dir_->File(r.name);
    WriteImage(r, path);
    std::unique_ptr<component::TileSource> source = component::OpenTiffDirect(path.c_str());
    ASSERT_NE(source, nullptr) << component::LastReason();
    const std::unique_ptr<RasterBackend> direct = component::NewTiledBackend(std::move(source), cache_, pool_);
    tiles::TileCache off(0, 1);
    const std::unique_ptr<RasterBackend> gdal =
        component::NewTiledBackend(component::NewGdalTiles(component::OpenGdalBackend(path.c_str())), off, pool_);
    ASSERT_EQ(direct->Info().levels.size(), gdal->Info().levels.size());
    EXPECT_EQ(direct->Info().bandCount, gdal->Info().bandCount);
    EXPECT_EQ(direct->Info().tileSampleBytes, gdal->Info().tileSampleBytes);
    std::vector<int32_t> native(static_cast<size_t>(r.bands));
    std::iota(native.begin(), native.end(), 0);
    std::vector<int32_t> display = r.bands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
    for (int32_t level = 0; level < static_cast<int32_t>(direct->Info().levels.size()); ++level) {
      EXPECT_EQ(direct->Info().levels[static_cast<size_t>(level)].width, gdal->Info().levels[static_cast<size_t>(level)].width);
      EXPECT_EQ(direct->Info().levels[static_cast<size_t>(level)].height, gdal->Info().levels[static_cast<size_t>(level)].height);
      for (const std::vector<int32_t>* bands : {&native, &display}) {
        SCOPED_TRACE(testing::Message() << "level " << level << ", " << bands->size() << " bands");
        EXPECT_EQ(ReadLevel(*direct, level, *bands), ReadLevel(*gdal, level, *bands));
      }
    }
  }
  for (const char* name : {"rgba.tif", "float.tif"}) {
    EXPECT_EQ(component::OpenTiffDirect(dir_->File(name).c_str()), nullptr) << name;
    EXPECT_NE(std::string(component::LastReason()).find("need GDAL"), std::string::npos) << component::LastReason();
  }
  const std::string garbage = dir_->File("garbage.tif");
  WriteBytes(garbage, {'I', 'I', 42, 0, 8, 0, 0, 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'});
  EXPECT_EQ(component::OpenTiffDirect(garbage.c_str()), nullptr);
}

TEST_F(TiffTilesTest, ADamagedTileFailsItsRead) {
  // JPEG tiles are decoded by libjpeg itself, and a tile it fails on goes to libtiff for the reason.
  const std::vector<std::string> compressions[] = {{"COMPRESS=DEFLATE"}, {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}};
  for (const std::vector<std::string>& compression : compressions) {
    SCOPED_TRACE(compression[0]);
    const std::string path = dir_->File("damaged.tif");
    std::vector<std::string> options = {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"};
    options.insert(options.end(), compression.begin(), compression.end());
    WriteImage({"damaged.tif", "GTiff", 512, 512, 3, GDT_Byte, options, {}}, path);
    // The first tile's compressed bytes overwritten: the file still opens (GDAL's check reads the
    // last tile when the first fails) and only that tile fails; the tiled backend shows it as
    // background (damage_test.cpp).
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0), bytes = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_LE(offset + bytes, file.size());
    for (uint64_t i = 0; i < bytes; ++i) file[offset + i] = static_cast<uint8_t>(0xA5 ^ i);
    WriteBytes(path, file);

    std::unique_ptr<component::TileSource> source = component::OpenTiffTiles(path.c_str(), InfoOf(path));
    ASSERT_NE(source, nullptr);
    const int32_t bands[] = {2, 1, 0};
    component::ClearReason();
    EXPECT_EQ(source->DecodeTile(0, 0, 0, bands, 3, 1), nullptr);
    EXPECT_NE(std::string(component::LastReason()).find("TIFF tile 0,0 of level 0: libtiff"), std::string::npos)
        << component::LastReason();
    EXPECT_NE(source->DecodeTile(0, 3, 3, bands, 3, 1), nullptr);
  }
}

// Many threads on one source decode through handles of their own: the pixels are one thread's.
TEST_F(TiffTilesTest, ParallelReadsOfOneSourceMatchASerialOne) {
  const ImageRecipe& r = kDirect[0];
  std::unique_ptr<RasterBackend> direct = Direct(Path(r));
  ASSERT_NE(direct, nullptr);
  const std::vector<int32_t> display = {2, 1, 0};
  const int32_t levels = static_cast<int32_t>(direct->Info().levels.size());
  std::vector<std::vector<uint8_t>> expected;
  {
    tiles::TileCache off(0, 1);
    std::unique_ptr<component::TileSource> source = component::OpenTiffTiles(Path(r).c_str(), InfoOf(Path(r)));
    const std::unique_ptr<RasterBackend> serial = component::NewTiledBackend(std::move(source), off, pool_);
    for (int32_t level = 0; level < levels; ++level) expected.push_back(ReadLevel(*serial, level, display));
  }
  tiles::TileCache small(100000, 2);
  std::unique_ptr<component::TileSource> source = component::OpenTiffTiles(Path(r).c_str(), InfoOf(Path(r)));
  const std::unique_ptr<RasterBackend> shared = component::NewTiledBackend(std::move(source), small, pool_);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        const int32_t level = (t + round) % levels;
        if (ReadLevel(*shared, level, display) != expected[static_cast<size_t>(level)]) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vemo::test
