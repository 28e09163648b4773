#include "core/reason.h"
#include "formats/jp2/jp2_grid.h"
#include "formats/jp2/jp2_decode.h"
#include "formats/jp2/jp2_file.h"
#include "formats/jp2/jp2_index.h"
#include "formats/jp2/jp2_tiles.h"

#include "gdal_jp2_writer.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vemo::jp2 {
namespace {

namespace fs = std::filesystem;

struct Sample {
  const char* name;
  int32_t width, height, bands;
  GDALDataType type;
  int32_t block;
  const char* option = "TLM=NO";
  bool lossy = false;   // the 9-7 wavelet, whose parts need wider margins than the 5-3 one's
};

// Files written by GDAL's OpenJPEG driver: lossless multi-tile RGB with ragged edge tiles (also
// with tile-part lengths in its main header), one large single-tile grey image (decoded in
// parts), 16-bit grey; and lossy RGB in one tile, decoded in parts too.
const Sample kSamples[] = {
    {"rgb.jp2", 700, 500, 3, GDT_Byte, 128},
    {"rgb_tlm.j2k", 700, 500, 3, GDT_Byte, 128, "TLM=YES"},
    {"grey_single_tile.j2k", 1300, 260, 1, GDT_Byte, 0},
    {"deep.jp2", 300, 200, 1, GDT_UInt16, 64},
    {"lossy_single_tile.jp2", 1100, 700, 3, GDT_Byte, 0, "TLM=NO", true},
};

class Jp2DecodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GDALAllRegister();
    dir_ = new fs::path(fs::temp_directory_path() / ("vemo_jp2_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    for (const Sample& s : kSamples) Write(s);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  static std::string PathOf(const char* name) { return (*dir_ / name).string(); }

  static void Write(const Sample& s) {
    ASSERT_TRUE(test::WriteGdalJp2(PathOf(s.name), {s.width, s.height, s.bands, s.type, s.block},
                                   {s.lossy ? "REVERSIBLE=NO" : "REVERSIBLE=YES",
                                    s.lossy ? "QUALITY=30" : "QUALITY=100", s.option}));
  }

  static std::vector<int32_t> AllBands(const Jp2File& file) {
    std::vector<int32_t> bands;
    for (int32_t b = file.layout.components - 1; b >= 0; --b) bands.push_back(b);   // reversed: a band map
    return bands;
  }

  static uint32_t SampleAt(const tiles::Tile& tile, int32_t x, int32_t y, int32_t c) {
    const std::byte* p = tile.Row(y) + (std::ptrdiff_t{x} * tile.channels + c) * tile.sampleBytes;
    if (tile.sampleBytes == 1) return static_cast<uint32_t>(*p);
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }

  static fs::path* dir_;
};

fs::path* Jp2DecodeTest::dir_ = nullptr;

// Every tile decoded alone equals the same area of the whole level decoded at once, at
// reductions 0 to 3; at full resolution both equal GDAL's own reading.
TEST_F(Jp2DecodeTest, TilesMatchTheWholeLevelAndGdal) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    auto file = OpenJp2File(PathOf(s.name).c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->layout.width, s.width);
    EXPECT_EQ(file->layout.height, s.height);
    EXPECT_EQ(file->layout.components, s.bands);
    EXPECT_EQ(file->layout.resolutions, 5);
    const int32_t bytes = SampleBytesOf(file->layout);
    EXPECT_EQ(bytes, s.type == GDT_Byte ? 1 : 2);
    const std::vector<int32_t> bands = AllBands(*file);
    for (int32_t reduction = 0; reduction <= 3; ++reduction) {
      SCOPED_TRACE(reduction);
      const Jp2Grid grid = GridAt(file->layout, reduction);
      tiles::TilePtr whole = DecodeJp2Area(*file, reduction, {0, 0, s.width, s.height}, bands.data(), s.bands, bytes, 2);
      ASSERT_NE(whole, nullptr);
      ASSERT_EQ(whole->width, grid.reduced.width);
      ASSERT_EQ(whole->height, grid.reduced.height);
      int32_t mismatches = 0;
      for (std::size_t r = 0; r + 1 < grid.yImage.size(); ++r) {
        for (std::size_t c = 0; c + 1 < grid.xImage.size(); ++c) {
          const Jp2Area area{grid.xImage[c], grid.yImage[r], grid.xImage[c + 1], grid.yImage[r + 1]};
          tiles::TilePtr tile = DecodeJp2Area(*file, reduction, area, bands.data(), s.bands, bytes, 1);
          ASSERT_NE(tile, nullptr);
          ASSERT_EQ(tile->width, grid.reduced.xEdges[c + 1] - grid.reduced.xEdges[c]);
          ASSERT_EQ(tile->height, grid.reduced.yEdges[r + 1] - grid.reduced.yEdges[r]);
          for (int32_t y = 0; y < tile->height; ++y) {
            for (int32_t x = 0; x < tile->width; ++x) {
              for (int32_t b = 0; b < s.bands; ++b) {
                mismatches += SampleAt(*tile, x, y, b) !=
                              SampleAt(*whole, x + grid.reduced.xEdges[c], y + grid.reduced.yEdges[r], b);
              }
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
      if (reduction == 0) {
        GDALDatasetH ds = GDALOpen(PathOf(s.name).c_str(), GA_ReadOnly);
        ASSERT_NE(ds, nullptr);
        int32_t wrong = 0;
        std::vector<uint16_t> row(static_cast<std::size_t>(s.width));
        for (int32_t b = 0; b < s.bands; ++b) {
          for (int32_t y = 0; y < s.height; ++y) {
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, bands[b] + 1), GF_Read, 0, y, s.width, 1, row.data(),
                                   s.width, 1, GDT_UInt16, 0, 0), CE_None);
            for (int32_t x = 0; x < s.width; ++x) wrong += SampleAt(*whole, x, y, b) != row[x];
          }
        }
        GDALClose(ds);
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Decodes through the codestream index (only the tiles an area meets) equal decodes of the
// whole codestream, for every tile at every reduction.
TEST_F(Jp2DecodeTest, IndexedDecodesEqualWholeCodestreamOnes) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    auto indexed = OpenJp2File(PathOf(s.name).c_str());
    auto whole = OpenJp2File(PathOf(s.name).c_str());
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(indexed->index, nullptr);
    EXPECT_EQ(indexed->index->tileParts.size(),
              static_cast<std::size_t>(indexed->layout.tilesAcross * indexed->layout.tilesDown));
    whole->index.reset();
    const std::vector<int32_t> bands = AllBands(*indexed);
    const int32_t bytes = SampleBytesOf(indexed->layout);
    for (int32_t reduction = 0; reduction < indexed->layout.resolutions; ++reduction) {
      const Jp2Grid grid = GridAt(indexed->layout, reduction);
      for (std::size_t r = 0; r + 1 < grid.yImage.size(); ++r) {
        for (std::size_t c = 0; c + 1 < grid.xImage.size(); ++c) {
          const Jp2Area area{grid.xImage[c], grid.yImage[r], grid.xImage[c + 1], grid.yImage[r + 1]};
          tiles::TilePtr a = DecodeJp2Area(*indexed, reduction, area, bands.data(), s.bands, bytes, 1);
          tiles::TilePtr b = DecodeJp2Area(*whole, reduction, area, bands.data(), s.bands, bytes, 1);
          ASSERT_NE(a, nullptr);
          ASSERT_NE(b, nullptr);
          ASSERT_EQ(a->Bytes(), b->Bytes());
          EXPECT_EQ(std::memcmp(a->pixels.get(), b->pixels.get(), a->Bytes()), 0)
              << "reduction " << reduction << " tile " << c << "," << r;
        }
      }
    }
  }
}

// The cells of a codestream tile decoded together, as a view decodes those it lacks (less than
// half of the tile: decoded as a part; more: the whole tile, then cut), equal each cell decoded
// alone, at full resolution and reduced.
TEST_F(Jp2DecodeTest, CellsDecodedTogetherEqualCellsDecodedAlone) {
  for (const char* name : {"lossy_single_tile.jp2", "grey_single_tile.j2k"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<component::TileSource> source = component::OpenJp2Tiles(PathOf(name).c_str());
    ASSERT_NE(source, nullptr);
    const int32_t channels = source->Info().bandCount;
    std::vector<int32_t> bands;
    for (int32_t b = channels - 1; b >= 0; --b) bands.push_back(b);
    struct Cells {
      int32_t level, c0, r0, c1, r1;
    };
    for (const Cells& k : {Cells{0, 0, 0, 2, 2}, Cells{0, 1, 1, 4, 3}, Cells{0, 2, 0, 3, 1}, Cells{0, 0, 0, 5, 3},
                           Cells{1, 0, 0, 2, 2}, Cells{1, 1, 0, 3, 2}}) {
      const tiles::TileGrid& grid = source->Grid(k.level);
      if (k.c1 >= static_cast<int32_t>(grid.xEdges.size()) || k.r1 >= static_cast<int32_t>(grid.yEdges.size())) continue;
      SCOPED_TRACE(testing::Message() << "level " << k.level << " cells " << k.c0 << "," << k.r0 << " to " << k.c1
                                      << "," << k.r1);
      ASSERT_GE(source->DecodeGroup(k.level, k.c0, k.r0), 0) << "the cells split a codestream tile";
      const tiles::TilePtr together =
          source->DecodeCells(k.level, k.c0, k.r0, k.c1, k.r1, bands.data(), channels, 2);
      ASSERT_NE(together, nullptr) << component::LastReason();
      ASSERT_EQ(together->width, grid.xEdges[k.c1] - grid.xEdges[k.c0]);
      ASSERT_EQ(together->height, grid.yEdges[k.r1] - grid.yEdges[k.r0]);
      int32_t mismatches = 0;
      for (int32_t r = k.r0; r < k.r1; ++r) {
        for (int32_t c = k.c0; c < k.c1; ++c) {
          const tiles::TilePtr alone = source->DecodeTile(k.level, c, r, bands.data(), channels, 1);
          ASSERT_NE(alone, nullptr);
          const int32_t dx = grid.xEdges[c] - grid.xEdges[k.c0], dy = grid.yEdges[r] - grid.yEdges[k.r0];
          for (int32_t y = 0; y < alone->height; ++y) {
            mismatches += std::memcmp(alone->Row(y), together->Row(y + dy) + std::ptrdiff_t{dx} * channels,
                                      static_cast<std::size_t>(alone->RowBytes())) != 0;
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << "rows that differ";
    }
  }
}

TEST_F(Jp2DecodeTest, RejectsBadAreasAndBands) {
  auto file = OpenJp2File(PathOf("rgb.jp2").c_str());
  ASSERT_NE(file, nullptr);
  const int32_t bands[] = {0, 1, 3};
  EXPECT_EQ(DecodeJp2Area(*file, 0, {0, 0, 10, 10}, bands, 3, 1, 1), nullptr);           // no band 3
  EXPECT_EQ(DecodeJp2Area(*file, 5, {0, 0, 10, 10}, bands, 1, 1, 1), nullptr);           // 5 resolutions: 0..4
  EXPECT_EQ(DecodeJp2Area(*file, 0, {0, 0, 701, 10}, bands, 1, 1, 1), nullptr);
  EXPECT_EQ(DecodeJp2Area(*file, 0, {5, 0, 5, 10}, bands, 1, 1, 1), nullptr);
}

// A file cut short opens through its tile-part index: each codestream tile it holds whole decodes
// exactly as in the whole file, at every reduction; the tile it cuts and those after fail.
TEST_F(Jp2DecodeTest, ATruncatedFileDecodesTheTilesItHoldsWhole) {
  for (const char* name : {"rgb.jp2", "rgb_tlm.j2k"}) {
    SCOPED_TRACE(name);
    std::ifstream in(PathOf(name), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cutName = std::string("cut_") + name;
    std::ofstream(PathOf(cutName.c_str()), std::ios::binary) << good.substr(0, good.size() * 6 / 10);
    auto whole = OpenJp2File(PathOf(name).c_str());
    auto cut = OpenJp2File(PathOf(cutName.c_str()).c_str());
    ASSERT_NE(cut, nullptr) << component::LastReason();
    ASSERT_NE(cut->index, nullptr);
    EXPECT_TRUE(cut->index->truncated);
    const Jp2Layout& layout = cut->layout;
    const std::vector<int32_t> bands = AllBands(*cut);
    int32_t held = 0;
    for (int32_t t = 0; t < layout.tilesAcross * layout.tilesDown; ++t) {
      const int32_t x0 = t % layout.tilesAcross * layout.tileWidth, y0 = t / layout.tilesAcross * layout.tileHeight;
      const Jp2Area area{x0, y0, std::min(x0 + layout.tileWidth, layout.width),
                         std::min(y0 + layout.tileHeight, layout.height)};
      const bool isWhole = cut->index->whole[static_cast<std::size_t>(t)];
      held += isWhole ? 1 : 0;
      for (int32_t reduction = 0; reduction <= 2; ++reduction) {
        tiles::TilePtr a = DecodeJp2Area(*cut, reduction, area, bands.data(), layout.components, 1, 1);
        if (!isWhole) {
          EXPECT_EQ(a, nullptr) << "tile " << t;
          EXPECT_EQ(std::string(component::LastReason()),
                    "the file ends before the end of codestream tile " + std::to_string(t));
          continue;
        }
        tiles::TilePtr b = DecodeJp2Area(*whole, reduction, area, bands.data(), layout.components, 1, 1);
        ASSERT_NE(a, nullptr) << "tile " << t << ": " << component::LastReason();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->Bytes(), b->Bytes());
        EXPECT_EQ(std::memcmp(a->pixels.get(), b->pixels.get(), a->Bytes()), 0) << "tile " << t;
      }
    }
    // Most of the first 60 % of the tiles are there, and the last ones are not.
    EXPECT_GE(held, layout.tilesAcross * layout.tilesDown / 2);
    EXPECT_LT(held, layout.tilesAcross * layout.tilesDown * 6 / 10 + 1);
  }
}

// Damaged files: open fails, or every decode of the file returns; nothing crashes or hangs.
TEST_F(Jp2DecodeTest, DamagedFilesFailCleanly) {
  std::ifstream in(PathOf("rgb.jp2"), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::mt19937 random(5);
  std::string noise(good.size(), '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string scrambled = good;
  for (std::size_t i = good.size() / 3; i < good.size(); i += 97) scrambled[i] = static_cast<char>(random());
  const std::pair<const char*, std::string> cases[] = {
      {"empty.jp2", ""},
      {"signature_only.jp2", good.substr(0, 12)},
      {"header_only.jp2", good.substr(0, 300)},
      {"truncated.jp2", good.substr(0, good.size() / 2)},
      {"noise.jp2", noise},
      {"noise_after_signature.jp2", good.substr(0, 12) + noise},
      {"scrambled.jp2", scrambled},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    auto file = OpenJp2File(PathOf(name).c_str());
    if (!file) continue;
    const int32_t bands[] = {0, 1, 2};
    for (int32_t reduction = 0; reduction < file->layout.resolutions; ++reduction) {
      const Jp2Grid grid = GridAt(file->layout, reduction);
      for (std::size_t c = 0; c + 1 < grid.xImage.size(); ++c) {
        DecodeJp2Area(*file, reduction, {grid.xImage[c], 0, grid.xImage[c + 1], grid.yImage[1]}, bands,
                      file->layout.components, 1, 1);
      }
    }
  }
  EXPECT_EQ(OpenJp2File(dir_->string().c_str()), nullptr);
  EXPECT_EQ(OpenJp2File(PathOf("missing.jp2").c_str()), nullptr);
  EXPECT_EQ(OpenJp2File(nullptr), nullptr);
  EXPECT_EQ(OpenJp2File(PathOf("empty.jp2").c_str()), nullptr);
  EXPECT_EQ(OpenJp2File(PathOf("noise.jp2").c_str()), nullptr);
}

}  // namespace
}  // namespace vemo::jp2
