// Virtual levels: every sample is the rounded mean of the box of the smallest stored level under
// it (read by GDAL as the reference), for striped and tiled sources, 8 and 16 bits, any band
// order; sources whose levels reach the floor are left as they are.
#include "formats/gdal/gdal_backend.h"
#include "formats/gdal/gdal_tiles.h"
#include "scene/virtual_levels.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vemo::test {
namespace {

using component::LevelSize;

std::unique_ptr<component::TileSource> OpenSource(const std::string& path) {
  return component::NewGdalTiles(component::OpenGdalBackend(path.c_str()));
}

// Every sample of one stored level (0 for full resolution, k for overview k), band by band.
std::vector<std::vector<uint16_t>> StoredLevel(const std::string& path, int level, LevelSize size, int bands) {
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  std::vector<std::vector<uint16_t>> samples(static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, b + 1);
    if (level > 0) band = GDALGetOverview(band, level - 1);
    samples[static_cast<size_t>(b)].resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, size.width, size.height, samples[static_cast<size_t>(b)].data(),
                           size.width, size.height, GDT_UInt16, 0, 0),
              CE_None);
  }
  GDALClose(dataset);
  return samples;
}

TEST(VirtualLevels, AreRoundedBoxMeansOfTheSmallestStoredLevel) {
  TempDir dir;
  const ImageRecipe recipes[] = {
      {"striped.tif", "GTiff", 1500, 1100, 3, GDT_Byte, {"COMPRESS=DEFLATE"}, {}},
      // Its overview (1150 x 900) is the smallest stored level, which the virtual ones average.
      {"tiled16.tif", "GTiff", 2300, 1800, 2, GDT_UInt16, {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"}, {2}},
  };
  for (const ImageRecipe& r : recipes) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.File(r.name);
    WriteImage(r, path);
    std::unique_ptr<component::TileSource> source = component::WithVirtualLevels(OpenSource(path));
    const component::RasterInfo& info = source->Info();
    const int base = static_cast<int>(r.overviews.size());
    ASSERT_EQ(info.levels.size(), base + 1 + component::VirtualLevelSizes(info.levels[base]).size());
    ASSERT_GT(info.levels.size(), static_cast<size_t>(base + 2));
    const LevelSize stored = info.levels[base];
    const auto reference = StoredLevel(path, base, stored, r.bands);
    std::vector<int32_t> bands(static_cast<size_t>(r.bands));
    for (int i = 0; i < r.bands; ++i) bands[static_cast<size_t>(i)] = r.bands - 1 - i;
    for (size_t level = base + 1; level < info.levels.size(); ++level) {
      SCOPED_TRACE(level);
      const int shift = static_cast<int>(level) - base;
      const tiles::TileGrid& grid = source->Grid(static_cast<int32_t>(level));
      EXPECT_EQ(grid.width, info.levels[level].width);
      EXPECT_EQ(grid.height, info.levels[level].height);
      int mismatches = 0;
      for (size_t row = 0; row + 1 < grid.yEdges.size(); ++row) {
        for (size_t column = 0; column + 1 < grid.xEdges.size(); ++column) {
          const tiles::TilePtr tile =
              source->DecodeTile(static_cast<int32_t>(level), static_cast<int32_t>(column), static_cast<int32_t>(row),
                                 bands.data(), r.bands, 1);
          ASSERT_NE(tile, nullptr);
          for (int y = 0; y < tile->height; ++y) {
            for (int x = 0; x < tile->width; ++x) {
              const int vx = grid.xEdges[column] + x, vy = grid.yEdges[row] + y;
              for (int i = 0; i < r.bands; ++i) {
                const auto& plane = reference[static_cast<size_t>(bands[static_cast<size_t>(i)])];
                uint64_t sum = 0, n = 0;
                for (int sy = vy << shift; sy < std::min(stored.height, (vy + 1) << shift); ++sy) {
                  for (int sx = vx << shift; sx < std::min(stored.width, (vx + 1) << shift); ++sx, ++n) {
                    sum += plane[static_cast<size_t>(sy) * static_cast<size_t>(stored.width) + static_cast<size_t>(sx)];
                  }
                }
                const size_t at = (static_cast<size_t>(y) * tile->width + x) * r.bands + i;
                uint16_t got = 0;
                if (tile->sampleBytes == 1) {
                  got = std::to_integer<uint16_t>(tile->pixels[at]);
                } else {
                  std::memcpy(&got, tile->pixels.get() + 2 * at, 2);
                }
                mismatches += got != (sum + n / 2) / n;
              }
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST(VirtualLevels, HalveDownToTheFloorAndOnlyWhereTheLevelsStopAboveIt) {
  const std::vector<LevelSize> sizes = component::VirtualLevelSizes({1100, 101});
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].width, 550);
  EXPECT_EQ(sizes[0].height, 51);
  EXPECT_EQ(sizes[1].width, 275);
  EXPECT_EQ(sizes[1].height, 26);
  EXPECT_TRUE(component::VirtualLevelSizes({2 * component::kVirtualFloor, 3}).empty());
  // A pyramid that reaches the floor is served as stored: its pixels cannot change.
  TempDir dir;
  const ImageRecipe pyramid{"pyramid.tif", "GTiff", 1200, 900, 1, GDT_Byte, {"TILED=YES"}, {2, 4}};
  WriteImage(pyramid, dir.File(pyramid.name));
  std::unique_ptr<component::TileSource> source = OpenSource(dir.File(pyramid.name));
  const component::TileSource* stored = source.get();
  EXPECT_EQ(component::WithVirtualLevels(std::move(source)).get(), stored);
}

}  // namespace
}  // namespace vemo::test
