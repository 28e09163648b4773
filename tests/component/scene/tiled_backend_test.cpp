// The tiled decode path: pixels do not depend on the cache (on, off, or so small that it evicts
// all the time), a released source leaves nothing in it, and many threads over several sources
// sharing one cache get what one thread gets alone.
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

#include <gtest/gtest.h>

#include <atomic>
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

// Host threads on three sources at once, one cache small enough to evict under them.
TEST(TiledBackend, ParallelViewsOnSeveralSourcesMatchSerialOnes) {
  pool::WorkPool pool(3);
  tiles::TileCache shared(200000, 4);
  struct Source {
    const ImageRecipe& recipe;
    std::unique_ptr<RasterBackend> backend;
    std::vector<std::vector<uint8_t>> expected;
  };
  std::vector<Source> sources;
  for (const size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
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

}  // namespace
}  // namespace vemo::test
