// Overviews whose sizes their maker rounded down (or up) still serve their power of two: a view
// at 2^-k of a file with such an overview shows the overview's own pixels, one for one, whether
// the file is read through libtiff or through GDAL.
#include "formats/gdal/gdal_backend.h"
#include "formats/gdal/gdal_tiles.h"
#include "formats/tiff/tiff_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/scene_decoder.h"
#include "scene/scene_plan.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/tile_cache.h"
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vemo::test {
namespace {

using component::LevelSize;
using component::RasterBackend;

// Sample b of pixel (x, y) of level `level`: a different pattern on every level, so a view
// made from another level, or averaged, or shifted by a pixel, shows.
uint8_t Sample(int level, int x, int y, int b) { return static_cast<uint8_t>(x * 3 + y * 7 + b * 50 + level * 61); }

// A tiled RGB TIFF with the given levels, each a directory of its own (the overviews marked as
// reduced images, as GDAL finds them), every level's pixels from Sample.
void WritePyramid(const std::string& path, const std::vector<LevelSize>& levels) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  constexpr int kTile = 64;
  for (size_t level = 0; level < levels.size(); ++level) {
    const LevelSize size = levels[level];
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, level == 0 ? 0 : FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    std::vector<uint8_t> tile(kTile * kTile * 3);
    for (int ty = 0; ty < size.height; ty += kTile) {
      for (int tx = 0; tx < size.width; tx += kTile) {
        for (int y = 0; y < kTile; ++y) {
          for (int x = 0; x < kTile; ++x) {
            for (int b = 0; b < 3; ++b) tile[(y * kTile + x) * 3 + b] = Sample(static_cast<int>(level), tx + x, ty + y, b);
          }
        }
        ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0), 0);
      }
    }
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

struct Pyramid {
  const char* name;
  std::vector<LevelSize> levels;
};

const Pyramid kPyramids[] = {
    // Every overview W / 2^k rounded down: 62 for 62.5 and 31 for 31.25.
    {"rounded_down.tif", {{1000, 1000}, {500, 500}, {250, 250}, {125, 125}, {62, 62}, {31, 31}}},
    // Rounded up, and a side of each rounding: 999 / 4 = 249.75 gives 250, 1001 / 4 = 250.25 gives 250.
    {"mixed.tif", {{999, 1001}, {500, 500}, {250, 250}, {125, 126}, {62, 63}, {32, 31}}},
};

using BackendMaker = std::function<std::unique_ptr<RasterBackend>(const std::string&)>;

class OverviewSizeTest : public ::testing::Test {
 protected:
  std::unique_ptr<RasterBackend> Direct(const std::string& path) {
    const std::unique_ptr<RasterBackend> gdal = component::OpenGdalBackend(path.c_str());
    if (gdal == nullptr) return nullptr;
    std::unique_ptr<component::TileSource> source = component::OpenTiffTiles(path.c_str(), gdal->Info());
    return source ? component::NewTiledBackend(std::move(source), cache_, pool_) : nullptr;
  }
  std::unique_ptr<RasterBackend> GdalTiles(const std::string& path) {
    return component::NewTiledBackend(component::NewGdalTiles(component::OpenGdalBackend(path.c_str())), cache_,
                                      pool_);
  }

  TempDir dir_;
  pool::WorkPool pool_{3};
  tiles::TileCache cache_{std::size_t{16} << 20, 4};
};

TEST_F(OverviewSizeTest, AViewAtAnOverviewsPowerOfTwoShowsItsPixels) {
  const struct {
    const char* name;
    BackendMaker make;
  } backends[] = {
      {"libtiff", [&](const std::string& path) { return Direct(path); }},
      {"GDAL tiles", [&](const std::string& path) { return GdalTiles(path); }},
      {"GDAL windows", [](const std::string& path) { return component::OpenGdalBackend(path.c_str()); }},
  };
  for (const Pyramid& pyramid : kPyramids) {
    const std::string path = dir_.File(pyramid.name);
    WritePyramid(path, pyramid.levels);
    for (const auto& backend : backends) {
      SCOPED_TRACE(testing::Message() << pyramid.name << " through " << backend.name);
      const std::unique_ptr<RasterBackend> reader = backend.make(path);
      ASSERT_NE(reader, nullptr);
      ASSERT_EQ(reader->Info().levels.size(), pyramid.levels.size());
      const component::DisplayStretch stretch;
      const LevelSize full = pyramid.levels[0];
      for (int k = 1; k < static_cast<int>(pyramid.levels.size()); ++k) {
        // The whole image and a window from inside it, both on the level's pixel grid.
        const LevelSize level = pyramid.levels[static_cast<size_t>(k)];
        const int x0 = level.width / 3, y0 = level.height / 4;
        const struct {
          int x, y;
        } corners[] = {{0, 0}, {x0, y0}};
        for (const auto& corner : corners) {
          const double m = std::ldexp(1.0, -k);
          const int columns = level.width - corner.x, rows = level.height - corner.y;
          TestRequest request(std::ldexp(corner.x, k), std::ldexp(corner.y, k), columns, rows, m, {2, 1, 0});
          ASSERT_EQ(component::DecodeScene(*reader, stretch, request.q), S_OK) << "level -" << k;
          int wrong = 0;
          for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
              // Output pixels past the image (a rounded-up overview reaches beyond it) are background.
              const bool inside = ((corner.x + x) * 2 + 1) << (k - 1) < full.width &&
                                  ((corner.y + y) * 2 + 1) << (k - 1) < full.height;
              for (int b = 0; b < 3; ++b) {
                const int expected = inside ? Sample(k, corner.x + x, corner.y + y, 2 - b) : 0;
                if (request.At(x, y, b) != expected && wrong++ < 3) {
                  ADD_FAILURE() << "level -" << k << " from " << corner.x << "," << corner.y << ": pixel " << x
                                << "," << y << " band " << b << " is " << request.At(x, y, b) << ", the overview's "
                                << expected;
                }
              }
            }
          }
          EXPECT_EQ(wrong, 0) << "level -" << k << " from " << corner.x << "," << corner.y;
        }
      }
    }
  }
}

// A level that is no halving of the image (a factor of 3) keeps its measured scale.
TEST(OverviewScale, OnlyHalvingsRoundedEitherWayCountAsPowersOfTwo) {
  const struct {
    LevelSize full, size;
    int32_t halvings;
  } cases[] = {
      {{20000, 20000}, {312, 312}, 6},  {{20000, 20000}, {313, 313}, 6}, {{20000, 20000}, {311, 312}, 0},
      {{1000, 1000}, {31, 31}, 5},      {{1000, 1000}, {32, 32}, 5},     {{999, 1001}, {250, 250}, 2},
      {{1000, 1000}, {333, 333}, 0},    {{1000, 1000}, {500, 250}, 0},   {{1000, 1000}, {1000, 1000}, 0},
      {{3, 3}, {1, 1}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(component::HalvingsOf(c.full, c.size), c.halvings)
        << c.full.width << "x" << c.full.height << " to " << c.size.width << "x" << c.size.height;
  }
}

}  // namespace
}  // namespace vemo::test
