// JPEG 2000 files whose headers declare what their data cannot back, as found by fuzzing: they
// open and decode the levels they can, or are declined with a reason, without reading out of
// bounds, shifting past an integer's width or allocating without bound.
#include "core/reason.h"
#include "formats/jp2/jp2_decode.h"
#include "formats/jp2/jp2_file.h"
#include "formats/jp2/jp2_grid.h"
#include "formats/jp2/jp2_tiles.h"
#include "j2k_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace vemo::jp2 {
namespace {

namespace fs = std::filesystem;
using test::J2kRecipe;

class CraftedFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("vemo_jp2_crafted_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string Fixture(const char* name) { return std::string(VEMO_JP2_TEST_DATA) + "/" + name; }
  static std::string Written(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = (*dir_ / name).string();
    test::WriteFile(path, bytes);
    return path;
  }
  static fs::path* dir_;
};
fs::path* CraftedFilesTest::dir_ = nullptr;

// Every sample of every band of the tile equals the written one, the tile covering the image
// area [x0, x0 + width) x [y0, y0 + height) at full resolution.
void ExpectSamples(const tiles::Tile& tile, int32_t x0, int32_t y0) {
  for (int32_t y = 0; y < tile.height; ++y) {
    for (int32_t x = 0; x < tile.width; ++x) {
      for (int32_t c = 0; c < tile.channels; ++c) {
        ASSERT_EQ(static_cast<uint8_t>(tile.Row(y)[x * tile.channels + c]), test::SampleOf(x0 + x, y0 + y, c))
            << x << "," << y << " channel " << c;
      }
    }
  }
}

// An image a few pixels high (or wide) placed off the reference grid's origin has no rows (or
// columns) at its coarsest reductions: those levels are left out, the others decode as written.
TEST_F(CraftedFilesTest, LevelsWithoutRowsOrColumnsAreLeftOut) {
  const std::pair<const char*, J2kRecipe> cases[] = {
      {"rows.j2k", {.width = 16, .height = 3, .originY = 5, .resolutions = 3}},
      {"columns.j2k", {.width = 3, .height = 16, .originX = 5, .components = 3, .resolutions = 3}},
  };
  for (const auto& [name, recipe] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<Jp2File> file = OpenJp2File(Written(name, test::WriteJ2k(recipe)).c_str());
    ASSERT_NE(file, nullptr) << component::LastReason();
    EXPECT_EQ(file->layout.resolutions, 2);  // at reduction 2, rows (columns) 5 to 8 leave none
    for (int32_t reduction = 0; reduction < file->layout.resolutions; ++reduction) {
      const Jp2Grid grid = GridAt(file->layout, reduction);
      ASSERT_GE(grid.xImage.size(), 2u);
      ASSERT_GE(grid.yImage.size(), 2u);
      std::vector<int32_t> bands(static_cast<size_t>(recipe.components));
      std::iota(bands.begin(), bands.end(), 0);
      tiles::TilePtr tile = DecodeJp2Area(*file, reduction, {0, 0, recipe.width, recipe.height}, bands.data(),
                                          recipe.components, 1, 1);
      ASSERT_NE(tile, nullptr) << "reduction " << reduction << ": " << component::LastReason();
      EXPECT_EQ(tile->width, grid.reduced.width);
      EXPECT_EQ(tile->height, grid.reduced.height);
      if (reduction == 0) ExpectSamples(*tile, 0, 0);
    }
  }
}

// Files found by fuzzing, each once a crash or an unbounded allocation at open: they are declined
// with a reason, or open and lay out every level with at least one tile.
TEST_F(CraftedFilesTest, FuzzedHeadersOpenOrDeclineCleanly) {
  const char* const cases[] = {
      "empty-coarsest-rows.j2k",     // 3 rows at y 5 of 8, 3 resolutions: read past the row edges
      "empty-coarsest-columns.j2k",  // the same across
      "huge-declared-size.j2k",      // 65686 x 1073741924 pixels in tiles of 1701183552 rows
  };
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<Jp2File> file = OpenJp2File(Fixture(name).c_str());
    if (!file) {
      EXPECT_STRNE(component::LastReason(), "");
      continue;
    }
    for (int32_t reduction = 0; reduction < file->layout.resolutions; ++reduction) {
      const Jp2Grid grid = GridAt(file->layout, reduction);
      EXPECT_GE(grid.xImage.size(), 2u);
      EXPECT_GE(grid.yImage.size(), 2u);
    }
  }
}

// Headers that would make OpenJPEG allocate without bound, for any reader: declined before it
// sets up their tiles, and marked so that GDAL's driver, also over OpenJPEG, is not tried.
TEST_F(CraftedFilesTest, TilesBeyondTheBoundAreRefusedForEveryReader) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"huge-declared-size.j2k", "code-blocks"},  // tiles of 25444 x 1701183552 pixels
      {"many-tiles.j2k", "tiles"},                 // 61460 tiles of 32 pixels in 2498 bytes
      {"tall-single-tile.jp2", "code-blocks"},     // 356 x 10092611 pixels in one tile
      {"many-layers.jp2", "packets"},              // 64769 layers of 6 tiles in 4045 bytes
      {"tiny-precincts.j2k", "code-blocks"},       // 100 x 11535360 pixels in one tile, in
                                                   // precincts of a pixel at the coarsest resolution
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool damaged = false;
    EXPECT_EQ(OpenJp2File(Fixture(c.name).c_str(), &damaged), nullptr);
    EXPECT_TRUE(damaged);
    EXPECT_NE(std::string(component::LastReason()).find(c.reason), std::string::npos) << component::LastReason();
  }
}

// A codestream may declare 32 decomposition levels, more than any 32-bit tile side can be
// halved: the tiles are laid out at every reduction all the same (each holds one pixel at the
// last ones), and the file opens or is declined without an undefined shift.
TEST_F(CraftedFilesTest, ThirtyTwoReductionsLayOut) {
  Jp2Layout layout;
  layout.width = layout.height = 5000;
  layout.components = 1;
  layout.tileWidth = layout.tileHeight = 4096;
  layout.tilesAcross = layout.tilesDown = 2;
  layout.resolutions = 33;
  for (const int32_t reduction : {30, 31, 32}) {
    const Jp2Grid grid = GridAt(layout, reduction);
    EXPECT_EQ(grid.reduced.width, 1) << reduction;
    EXPECT_EQ(grid.reduced.height, 1) << reduction;
  }
  std::vector<uint8_t> codestream = test::WriteJ2k({.width = 64, .height = 64, .tileSize = 32, .resolutions = 2});
  test::SetDecompositionLevels(&codestream, 32);
  if (!OpenJp2File(Written("levels32.j2k", codestream).c_str())) {
    EXPECT_STRNE(component::LastReason(), "");
  }
}

// Codestream tiles of 4 pixels: at reduction 2 each holds one pixel, and the tiles that group
// them decode there like at every other level.
TEST_F(CraftedFilesTest, SmallTilesDecodeAtEveryReduction) {
  const std::string path =
      Written("small_tiles.j2k", test::WriteJ2k({.width = 12, .height = 12, .components = 3, .tileSize = 4,
                                                 .resolutions = 3}));
  std::unique_ptr<component::TileSource> source = component::OpenJp2Tiles(path.c_str());
  ASSERT_NE(source, nullptr) << component::LastReason();
  ASSERT_EQ(source->Info().levels.size(), 3u);
  const int32_t bands[] = {0, 1, 2};
  for (int32_t level = 0; level < 3; ++level) {
    const tiles::TileGrid& grid = source->Grid(level);
    for (size_t r = 0; r + 1 < grid.yEdges.size(); ++r) {
      for (size_t c = 0; c + 1 < grid.xEdges.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "level " << level << " tile " << c << "," << r);
        tiles::TilePtr tile = source->DecodeTile(level, static_cast<int32_t>(c), static_cast<int32_t>(r), bands, 3, 1);
        ASSERT_NE(tile, nullptr) << component::LastReason();
        if (level == 0) ExpectSamples(*tile, grid.xEdges[c], grid.yEdges[r]);
      }
    }
  }
}

}  // namespace
}  // namespace vemo::jp2
