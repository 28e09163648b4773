// The tiled decode path: pixels do not depend on the cache (on, off, or so small that it evicts
// all the time), a released source leaves nothing in it, many threads over several sources
// sharing one cache get what one thread gets alone, a tile that fails is background in its
// view and tried again by the next, and an uncached read keeps nothing.
#include "component_module.h"
#include "scene/display_stretch.h"
#include "formats/gdal/gdal_backend.h"
#include "formats/gdal/gdal_tiles.h"
#include "formats/jp2/jp2_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/scene_decoder.h"
#include "test_images.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/tile_cache.h"
#include "scene/tiles/tile_grid.h"
#include "core/read_damage.h"
#include "core/reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>

namespace vemo::test {
namespace {

using component::RasterBackend;

const ImageRecipe kRecipes[] = {
    {"tiled_rgb.tif", "GTiff", 640, 480, 3, GDT_Byte,
     {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE"}, {2, 4, 8}},
    {"striped_grey.tif", "GTiff", 300, 200, 1, GDT_Byte, {}, {}},
    {"deep_rgb.tif", "GTiff", 320, 240, 3, GDT_UInt16, {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, {2}},
    {"rgb.jp2", "JP2OpenJPEG", 512, 384, 3, GDT_Byte,
     {"REVERSIBLE=YES", "QUALITY=100", "RESOLUTIONS=4", "BLOCKXSIZE=128", "BLOCKYSIZE=128"}, {}},
    {"grey16.jp2", "JP2OpenJPEG", 256, 192, 1, GDT_UInt16,
     {"REVERSIBLE=YES", "QUALITY=100", "RESOLUTIONS=3", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, {}},
    // One lossy codestream tile cut into cells, those a view lacks decoded together.
    {"one_tile.jp2", "JP2OpenJPEG", 1200, 900, 3, GDT_Byte,
     {"REVERSIBLE=NO", "QUALITY=40", "RESOLUTIONS=4", "BLOCKXSIZE=1200", "BLOCKYSIZE=1200"}, {}},
    // No overviews and larger than the virtual levels' floor: zoomed-out scenes read virtual levels.
    {"striped_wide.tif", "GTiff", 1400, 1000, 3, GDT_Byte, {"COMPRESS=DEFLATE"}, {}},
};

class TiledFiles {
 public:
  TiledFiles() {
    for (const ImageRecipe& r : kRecipes) WriteImage(r, dir_.File(r.name));
  }
  std::string Path(const ImageRecipe& r) const { return dir_.File(r.name); }

 private:
  TempDir dir_;
};

const TiledFiles& Files() {
  static const TiledFiles files;
  return files;
}

std::unique_ptr<RasterBackend> OpenTiled(const ImageRecipe& r, tiles::TileCache& cache, pool::WorkPool& pool) {
  const std::string path = Files().Path(r);
  std::unique_ptr<component::TileSource> source =
      std::string(r.driver) == "JP2OpenJPEG" ? component::OpenJp2Tiles(path.c_str())
                                             : component::NewGdalTiles(component::OpenGdalBackend(path.c_str()));
  return source ? component::NewTiledBackend(std::move(source), cache, pool) : nullptr;
}

// Display and native scenes over the whole range of levels, overhanging every edge.
std::vector<TestRequest> Scenes(const ImageRecipe& r) {
  const std::vector<int32_t> display = r.bands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
  std::vector<int32_t> native(static_cast<size_t>(r.bands));
  std::iota(native.begin(), native.end(), 0);
  const int32_t nativeType = r.type == GDT_Byte ? 0 : 2;
  std::vector<TestRequest> scenes;
  scenes.emplace_back(-30, -20, 200, 150, 1.0, display);
  scenes.emplace_back(100, 50, 160, 120, 0.5, display);
  scenes.emplace_back(0, 0, r.width / 4.0, r.height / 4.0, 0.25, display);
  scenes.emplace_back(37.5, 12.25, 100, 80, 0.37, native, nativeType);
  scenes.emplace_back(-8, -10, 70, 50, 0.125, display);
  scenes.emplace_back(10.5, 20, 90, 70, 3.0, display);
  scenes.emplace_back(r.width - 60, r.height - 40, 120, 90, 1.0, native, 10);
  scenes.emplace_back(r.width - 50.5, 5, 80, 60, 0.75, native, 3);
  return scenes;
}

bool DecodeAll(RasterBackend& backend, const component::DisplayStretch& stretch, std::vector<TestRequest>* scenes) {
  for (TestRequest& t : *scenes) {
    if (component::DecodeScene(backend, stretch, t.q) != S_OK || !t.GuardsIntact()) return false;
  }
  return true;
}

std::vector<std::vector<uint8_t>> Pixels(const std::vector<TestRequest>& scenes) {
  std::vector<std::vector<uint8_t>> pixels;
  for (const TestRequest& t : scenes) pixels.push_back(t.storage);
  return pixels;
}

TEST(TiledBackend, CacheOnOffOrEvictingGivesTheSamePixels) {
  pool::WorkPool pool(3);
  for (const ImageRecipe& r : kRecipes) {
    SCOPED_TRACE(r.name);
    tiles::TileCache off(0, 1);
    std::unique_ptr<RasterBackend> reference = OpenTiled(r, off, pool);
    ASSERT_NE(reference, nullptr);
    const component::DisplayStretch stretch =
        r.type == GDT_Byte ? component::DisplayStretch() : *component::DisplayStretch::Measure(*reference);
    std::vector<TestRequest> expected = Scenes(r);
    ASSERT_TRUE(DecodeAll(*reference, stretch, &expected));
    // Kept whole, and so small that it holds a few tiles at most.
    for (const std::size_t bound : {std::size_t{64} << 20, std::size_t{40000}}) {
      SCOPED_TRACE(bound);
      tiles::TileCache cache(bound, bound > 40000 ? 4 : 1);
      {
        std::unique_ptr<RasterBackend> backend = OpenTiled(r, cache, pool);
        for (const char* pass : {"cold", "warm"}) {
          SCOPED_TRACE(pass);
          std::vector<TestRequest> scenes = Scenes(r);
          ASSERT_TRUE(DecodeAll(*backend, stretch, &scenes));
          EXPECT_EQ(Pixels(scenes), Pixels(expected));
          // The small bound may be below a single tile: then nothing is kept at all.
          EXPECT_TRUE(bound <= 40000 || cache.Bytes() > 0);
          EXPECT_LE(cache.Bytes(), bound);
        }
      }
      EXPECT_EQ(cache.Bytes(), 0u) << "a released source leaves its tiles behind";
    }
  }
}

// Host threads on four sources at once, one cache small enough to evict under them.
TEST(TiledBackend, ParallelViewsOnSeveralSourcesMatchSerialOnes) {
  pool::WorkPool pool(3);
  tiles::TileCache shared(200000, 4);
  struct Source {
    const ImageRecipe& recipe;
    std::unique_ptr<RasterBackend> backend;
    std::vector<std::vector<uint8_t>> expected;
  };
  std::vector<Source> sources;
  for (const size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{5}}) {
    const ImageRecipe& r = kRecipes[i];
    tiles::TileCache off(0, 1);
    std::unique_ptr<RasterBackend> reference = OpenTiled(r, off, pool);
    ASSERT_NE(reference, nullptr);
    std::vector<TestRequest> scenes = Scenes(r);
    // Deep images shown natively only, so one stretch serves all.
    ASSERT_TRUE(DecodeAll(*reference, component::DisplayStretch(), &scenes));
    sources.push_back({r, OpenTiled(r, shared, pool), Pixels(scenes)});
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < sources.size(); ++k) {
          Source& s = sources[(k + static_cast<size_t>(t)) % sources.size()];
          std::vector<TestRequest> scenes = Scenes(s.recipe);
          if (!DecodeAll(*s.backend, component::DisplayStretch(), &scenes) || Pixels(scenes) != s.expected) {
            ++failures;
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(shared.Bytes(), 200000u);
}

// A 16 x 16 grey source of four 8 x 8 tiles, tile (c, r) all 10 + 2r + c, whose tiles can be
// made to fail, or to decode in part (their first row background), a given number of times.
class FlakySource final : public component::TileSource {
 public:
  FlakySource() {
    info_.bandCount = 1;
    info_.bitsPerSample = 8;
    info_.tileSampleBytes = 1;
    info_.levels = {{16, 16}};
    info_.blocks = {{8, 8}};
    grid_ = tiles::UniformGrid(16, 16, 8, 8);
  }
  const component::RasterInfo& Info() const override { return info_; }
  const tiles::TileGrid& Grid(int32_t) const override { return grid_; }
  tiles::TilePtr DecodeTile(int32_t, int32_t column, int32_t row, const int32_t*, int32_t, int32_t) override {
    const int32_t t = row * 2 + column;
    ++decodes[t];
    if (failures[t] > 0) {
      --failures[t];
      component::Fail("tile %d,%d: the codec says no", column, row);
      return nullptr;
    }
    std::shared_ptr<tiles::Tile> tile = tiles::NewTile(8, 8, 1, 1);
    std::memset(tile->pixels.get(), 10 + t, tile->Bytes());
    if (partials[t] > 0) {
      --partials[t];
      std::memset(tile->pixels.get(), 0, 8);
      tile->partial = true;
      component::Fail("tile %d,%d: its first row is gone", column, row);
    }
    return tile;
  }
  std::atomic<int> failures[4] = {}, partials[4] = {}, decodes[4] = {};

 private:
  component::RasterInfo info_;
  tiles::TileGrid grid_;
};

// A FlakySource behind the tiled backend, with a cache and a pool of its own.
struct FlakyView {
  FlakyView() {
    auto owned = std::make_unique<FlakySource>();
    source = owned.get();
    backend = component::NewTiledBackend(std::move(owned), cache, pool);
  }
  pool::WorkPool pool{2};
  tiles::TileCache cache{1 << 20, 1};
  FlakySource* source = nullptr;
  std::unique_ptr<RasterBackend> backend;   // released before the cache it keeps tiles in
};

std::string ReasonNow() { return component::LastReason(); }

// A read of band 0's bytes at level 0, pixels [x, x + width) x [y, y + height) one to one, into `out`.
component::WindowRead GreyRead(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>* out) {
  static const int32_t kBand = 0;
  component::WindowRead read;
  read.x = read.xStart = x;
  read.y = read.yStart = y;
  read.width = read.outWidth = width;
  read.height = read.outHeight = height;
  read.xStep = read.yStep = 1;
  read.bands = &kBand;
  read.bandCount = 1;
  read.data = reinterpret_cast<std::byte*>(out->data());
  read.bandSpacing = read.pixelSpacing = 1;
  read.lineSpacing = width;
  return read;
}

TEST(TiledBackend, AFailedTileIsBackgroundAndTriedAgainByTheNextView) {
  FlakyView view;
  FlakySource& source = *view.source;
  RasterBackend* backend = view.backend.get();
  const component::DisplayStretch stretch;
  source.failures[1] = 1;   // tile 1,0: fails once, as a passing read error would
  TestRequest first(0, 0, 16, 16, 1.0, {0});
  ASSERT_EQ(component::DecodeScene(*backend, stretch, first.q), S_OK);
  EXPECT_EQ(ReasonNow(),
            "1 of 4 tiles of the view did not decode and show the background: tile 1,0: the codec says no");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(first.At(x, y, 0), x >= 8 && y < 8 ? 0 : 10 + (y / 8) * 2 + x / 8) << x << "," << y;
    }
  }
  // The failure was not kept: the next view decodes the tile, which now reads, and no other.
  TestRequest second(0, 0, 16, 16, 1.0, {0});
  ASSERT_EQ(component::DecodeScene(*backend, stretch, second.q), S_OK);
  EXPECT_EQ(ReasonNow(), "");
  EXPECT_EQ(second.At(12, 4, 0), 11);
  EXPECT_EQ(source.decodes[1].load(), 2);
  EXPECT_EQ(source.decodes[0].load(), 1);
  EXPECT_EQ(view.cache.Bytes(), 4u * 64u);

  // A tile decoded in part (of a fresh source: the first's are all kept now) is shown as it came,
  // and decoded again by the next view.
  auto freshOwned = std::make_unique<FlakySource>();
  FlakySource& fresh = *freshOwned;
  fresh.partials[3] = 1;
  std::unique_ptr<RasterBackend> other = component::NewTiledBackend(std::move(freshOwned), view.cache, view.pool);
  TestRequest part(8, 8, 8, 8, 1.0, {0});
  ASSERT_EQ(component::DecodeScene(*other, stretch, part.q), S_OK);
  EXPECT_EQ(ReasonNow(),
            "1 of 1 tile of the view did not decode and show the background: tile 1,1: its first row is gone");
  EXPECT_EQ(part.At(3, 0, 0), 0);
  EXPECT_EQ(part.At(3, 1, 0), 13);
  TestRequest again(8, 8, 8, 8, 1.0, {0});
  ASSERT_EQ(component::DecodeScene(*other, stretch, again.q), S_OK);
  EXPECT_EQ(ReasonNow(), "");
  EXPECT_EQ(again.At(3, 0, 0), 13);
  EXPECT_EQ(fresh.decodes[3].load(), 2);
}

// Views that split tiles between them, as an overlapping Deep Zoom grid's do: a tile goes to the
// drawn tiles' bound (here one tile) only with the view that reads its last pixels.
TEST(TiledBackend, ATileIsDrawnWhenViewsHaveReadAllOfIt) {
  auto owned = std::make_unique<FlakySource>();
  FlakySource& source = *owned;
  pool::WorkPool pool(2);
  tiles::TileCache cache(1 << 20, 1, 64);
  std::unique_ptr<RasterBackend> backend = component::NewTiledBackend(std::move(owned), cache, pool);
  std::vector<uint8_t> out(16 * 16);
  ASSERT_TRUE(backend->ReadWindow(GreyRead(0, 0, 9, 16, &out)));   // column 0 all, and a strip of 1
  EXPECT_EQ(cache.Bytes(), 3u * 64u);
  EXPECT_EQ(cache.DrawnBytes(), 64u);
  ASSERT_TRUE(backend->ReadWindow(GreyRead(8, 0, 4, 16, &out)));   // more of 1, not yet all
  EXPECT_EQ(cache.Bytes(), 3u * 64u);
  ASSERT_TRUE(backend->ReadWindow(GreyRead(11, 0, 5, 16, &out)));  // the rest of 1
  EXPECT_EQ(cache.Bytes(), 64u);
  EXPECT_EQ(cache.DrawnBytes(), 64u);
  for (const std::atomic<int>& d : source.decodes) EXPECT_EQ(d.load(), 1);
}

TEST(TiledBackend, AViewOfFailedTilesOnlyFailsAndAReadWithoutDamageFailsAtTheFirst) {
  FlakyView view;
  FlakySource& source = *view.source;
  RasterBackend* backend = view.backend.get();
  for (std::atomic<int>& f : source.failures) f = 100;
  TestRequest all(-4, -4, 24, 24, 1.0, {0});
  EXPECT_EQ(component::DecodeScene(*backend, component::DisplayStretch(), all.q), E_FAIL);
  EXPECT_EQ(ReasonNow().rfind("no tile of the view decoded (4 failed): tile ", 0), 0u) << ReasonNow();
  EXPECT_TRUE(all.GuardsIntact());
  // Read directly without a damage tally, as a caller that needs all or nothing does.
  std::vector<uint8_t> out(16 * 16);
  component::WindowRead read = GreyRead(0, 0, 16, 16, &out);
  source.failures[0] = 0;
  source.failures[2] = 0;
  source.failures[3] = 0;
  source.failures[1] = 1;
  EXPECT_FALSE(backend->ReadWindow(read));
  EXPECT_EQ(ReasonNow(), "tile 1,0: the codec says no");
  EXPECT_TRUE(backend->ReadWindow(read));
}

// An uncached read (a sample of the image) decodes the area it covers from the source, keeps
// nothing in the cache and finds nothing there; an area that does not decode is one damaged
// part, background, and without a damage tally it fails the read with the source's reason.
TEST(TiledBackend, AnUncachedReadDecodesItsAreaAndKeepsNothing) {
  FlakyView view;
  FlakySource& source = *view.source;
  RasterBackend* backend = view.backend.get();
  std::vector<uint8_t> out(12 * 4, 99);
  component::WindowRead read = GreyRead(2, 3, 12, 4, &out);
  read.uncached = true;
  ASSERT_TRUE(backend->ReadWindow(read));
  for (int x = 0; x < 12; ++x) EXPECT_EQ(out[static_cast<size_t>(x)], x + 2 < 8 ? 10 : 11) << x;
  EXPECT_EQ(view.cache.Bytes(), 0u);
  ASSERT_TRUE(backend->ReadWindow(read));
  EXPECT_EQ(source.decodes[0].load(), 2);
  EXPECT_EQ(source.decodes[1].load(), 2);

  source.failures[1] = 2;
  component::ReadDamage damage;
  read.damage = &damage;
  ASSERT_TRUE(backend->ReadWindow(read));
  EXPECT_TRUE(damage.AllLost());
  EXPECT_EQ(damage.FirstReason(), "tile 1,0: the codec says no");
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 48);
  read.damage = nullptr;
  EXPECT_FALSE(backend->ReadWindow(read));
  EXPECT_EQ(ReasonNow(), "tile 1,0: the codec says no");
}

}  // namespace
}  // namespace vemo::test
