// Tiles cut for a reduction (jp2_cut.h) decode to exactly OpenJPEG's own samples of the file at
// that reduction, in every progression and layout that cuts, and the others are left uncut.
#include "formats/jp2/jp2_cut.h"
#include "formats/jp2/jp2_decode.h"
#include "formats/jp2/jp2_file.h"
#include "formats/jp2/jp2_grid.h"

#include "gdal_jp2_writer.h"
#include "j2k_writer.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace vemo::jp2 {
namespace {

namespace fs = std::filesystem;

struct Sample {
  const char* name;
  test::GdalJp2Layout layout;
  std::vector<std::string> options;   // GDAL's JP2OpenJPEG creation options
  bool cuts;
};

// GDAL's default layout (LRCP, one layer, the 9-7 wavelet, narrow precincts at low resolutions),
// RLCP in several layers and tile-parts, or with small precincts and packet lengths in the
// tile-part headers, RPCL with start and end of packet markers, 16-bit grey; and two that keep their layout: LRCP in several
// layers (the higher resolutions' packets of one layer come before the next layer's) and the
// bypass code-block style (segments per inclusion that these headers do not count).
const Sample kSamples[] = {
    {"lrcp.jp2", {700, 500, 3, GDT_Byte, 256}, {"REVERSIBLE=NO", "QUALITY=30"}, true},
    {"rlcp_tileparts.j2k", {600, 400, 3, GDT_Byte, 128},
     {"PROGRESSION=RLCP", "QUALITY=10,40,100", "REVERSIBLE=YES", "TILEPARTS=RESOLUTIONS"}, true},
    {"rlcp_precincts.j2k", {600, 400, 3, GDT_Byte, 128},
     {"PROGRESSION=RLCP", "QUALITY=10,40,100", "PLT=YES", "PRECINCTS={32,32},{32,32},{16,16}"}, true},
    {"rpcl_markers.jp2", {500, 300, 3, GDT_Byte, 256},
     {"PROGRESSION=RPCL", "SOP=YES", "EPH=YES", "REVERSIBLE=NO", "QUALITY=40", "PRECINCTS={64,64},{32,32},{16,16},{8,8}"},
     true},
    {"deep.j2k", {300, 260, 1, GDT_UInt16, 64}, {"REVERSIBLE=YES", "QUALITY=100"}, true},
    {"lrcp_layers.jp2", {400, 300, 3, GDT_Byte, 128}, {"QUALITY=20,60"}, false},
    {"bypass.j2k", {400, 300, 3, GDT_Byte, 128}, {"CODEBLOCK_STYLE=BYPASS", "REVERSIBLE=NO", "QUALITY=40"}, false},
};

// The samples, written once into a folder of this process's that goes when it ends.
struct SampleFolder {
  fs::path dir = fs::temp_directory_path() / ("vemo_jp2_cut_" + std::to_string(getpid()));
  bool written = true;

  SampleFolder() {
    fs::create_directories(dir);
    for (const Sample& s : kSamples) {
      written = test::WriteGdalJp2(PathOf(s.name), s.layout, s.options) && written;
    }
  }
  ~SampleFolder() { fs::remove_all(dir); }
  std::string PathOf(const char* name) const { return (dir / name).string(); }
};

const SampleFolder& Folder() {
  static const SampleFolder folder;
  return folder;
}

void Silent(const char*, void*) {}

// OpenJPEG's own decode of the file's area at the reduction, component by component.
std::vector<std::vector<int32_t>> Reference(const std::string& path, OPJ_CODEC_FORMAT format, const Jp2Layout& layout,
                                            int32_t reduction, const Jp2Area& area) {
  std::vector<std::vector<int32_t>> planes;
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(format);
  opj_set_warning_handler(codec, Silent, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* image = nullptr;
  if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
      opj_set_decoded_resolution_factor(codec, static_cast<OPJ_UINT32>(reduction)) &&
      opj_set_decode_area(codec, image, layout.originX + area.x0, layout.originY + area.y0, layout.originX + area.x1,
                          layout.originY + area.y1) &&
      opj_decode(codec, stream, image)) {
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
      planes.emplace_back(image->comps[c].data, image->comps[c].data + image->comps[c].w * image->comps[c].h);
    }
  }
  if (image != nullptr) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return planes;
}

// Whether the tile holds the planes' samples, clamped to its sample range, sample for sample.
bool SameSamples(const tiles::Tile& tile, const std::vector<std::vector<int32_t>>& planes) {
  if (planes.size() != static_cast<std::size_t>(tile.channels)) return false;
  const int32_t top = tile.sampleBytes == 1 ? 0xFF : 0xFFFF;
  for (int32_t y = 0; y < tile.height; ++y) {
    for (int32_t x = 0; x < tile.width; ++x) {
      for (int32_t c = 0; c < tile.channels; ++c) {
        const std::byte* p = tile.Row(y) + (std::ptrdiff_t{x} * tile.channels + c) * tile.sampleBytes;
        uint32_t got = static_cast<uint32_t>(p[0]);
        if (tile.sampleBytes == 2) {
          uint16_t v;
          std::memcpy(&v, p, 2);
          got = v;
        }
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(tile.width) + x;
        if (i >= planes[static_cast<std::size_t>(c)].size() ||
            got != static_cast<uint32_t>(std::clamp(planes[static_cast<std::size_t>(c)][i], 0, top))) {
          return false;
        }
      }
    }
  }
  return true;
}

// Every codestream tile, and a part across four of them, at reductions 0 to 4 (0: the tile's one-tile
// codestream, on OpenJPEG's threads): the same samples as OpenJPEG's decode of the file itself.
TEST(Jp2CutTest, CutTilesDecodeToTheSamplesOfTheReducedFile) {
  ASSERT_TRUE(Folder().written);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = Folder().PathOf(s.name);
    const std::unique_ptr<Jp2File> file = OpenJp2File(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->cut != nullptr, s.cuts);
    const Jp2Layout& layout = file->layout;
    std::vector<int32_t> bands(static_cast<std::size_t>(layout.components));
    std::iota(bands.begin(), bands.end(), 0);
    const int32_t sampleBytes = SampleBytesOf(layout);
    for (int32_t reduction = 0; reduction <= 4; ++reduction) {
      SCOPED_TRACE(reduction);
      std::vector<Jp2Area> areas;
      for (int32_t t = 0; t < layout.tilesAcross * layout.tilesDown; ++t) areas.push_back(CodestreamTileArea(layout, t));
      const test::GdalJp2Layout& l = s.layout;
      areas.push_back({l.block / 2 + 3, l.block / 2 + 5, std::min(l.width, l.block + l.block / 2 + 1),
                       std::min(l.height, l.block + l.block / 3)});
      for (const Jp2Area& area : areas) {
        SCOPED_TRACE(std::to_string(area.x0) + "," + std::to_string(area.y0));
        const tiles::TilePtr tile = DecodeJp2Area(*file, reduction, area, bands.data(), layout.components,
                                                  sampleBytes, reduction == 0 ? 4 : 1);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(SameSamples(*tile, Reference(path, layout.format, layout, reduction, area)));
      }
      for (int32_t t = 0; s.cuts && file->cut && t < layout.tilesAcross * layout.tilesDown; ++t) {
        Jp2Cut cut;
        EXPECT_TRUE(CutTile(*file, *file->cut, t, reduction, &cut)) << "tile " << t;   // not decoded as it is
      }
    }
  }
}

// An image placed off the reference grid's origin, in tiles that straddle it: the reduced tile
// rectangles round as OpenJPEG rounds them.
TEST(Jp2CutTest, ImageOffTheGridOriginCutsToTheSameSamples) {
  test::J2kRecipe recipe;
  recipe.width = 301;
  recipe.height = 203;
  recipe.originX = 37;
  recipe.originY = 21;
  recipe.components = 3;
  recipe.tileSize = 64;
  recipe.resolutions = 5;
  const std::string path =
      (fs::temp_directory_path() / ("vemo_jp2_cut_offset_" + std::to_string(getpid()) + ".j2k")).string();
  test::WriteFile(path, test::WriteJ2k(recipe));
  const std::unique_ptr<Jp2File> file = OpenJp2File(path.c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->cut, nullptr);
  const int32_t bands[] = {0, 1, 2};
  for (int32_t reduction = 0; reduction <= 4; ++reduction) {
    SCOPED_TRACE(reduction);
    for (const Jp2Area& area : {Jp2Area{0, 0, 301, 203}, Jp2Area{5, 9, 140, 77}, Jp2Area{27, 43, 90, 120}}) {
      const tiles::TilePtr tile = DecodeJp2Area(*file, reduction, area, bands, 3, 1, 1);
      ASSERT_NE(tile, nullptr);
      EXPECT_TRUE(SameSamples(*tile, Reference(path, OPJ_CODEC_J2K, file->layout, reduction, area)));
    }
  }
  fs::remove(path);
}

}  // namespace
}  // namespace vemo::jp2
