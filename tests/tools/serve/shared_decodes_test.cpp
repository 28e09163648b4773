// Deep Zoom tiles of a JPEG-tiled TIFF through the real component, whose tile cache decodes a
// file tile once for every view that needs it at the same time: tiles asked for by many threads
// at once, most of them straddling file tiles that others are decoding, are the bytes that one
// request at a time gives.
#include "handler.h"
#include "host.h"
#include "image_set.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using vemo_serve::DeepZoomGrid;

// Every tile path of the grid's top three levels.
std::vector<std::string> TilePaths(const vemo_serve::Size& size, const DeepZoomGrid& grid) {
  std::vector<std::string> paths;
  const int top = vemo_serve::DeepZoomMaxLevel(size);
  for (int level = top; level > top - 3; --level) {
    const vemo_serve::Size count = vemo_serve::DeepZoomTileCount(size, grid, level);
    for (int64_t row = 0; row < count.height; ++row) {
      for (int64_t column = 0; column < count.width; ++column) {
        paths.push_back("/images/shared_files/" + std::to_string(level) + "/" + std::to_string(column) + "_" +
                        std::to_string(row) + ".jpg");
      }
    }
  }
  return paths;
}

TEST(ServerConcurrency, RealDecodesAskedForAtOnceGiveTheSerialBytes) {
  const vemo_host::ComSession com;
  ASSERT_TRUE(com.ok());
  const vemo::test::TempDir dir;
  const std::string path = dir.File("shared.tif");
  vemo::test::WriteImage({"shared", "GTiff", 1200, 1000, 3, GDT_Byte,
                          {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"},
                          {2, 4}},
                         path);
  for (const DeepZoomGrid grid : {DeepZoomGrid{254, 1}, DeepZoomGrid{256, 0}}) {
    SCOPED_TRACE(grid.tileSize);
    // Each image set opens the file afresh, so each starts with no tile of it decoded.
    const vemo_serve::ImageSet serialImages({path}, 1);
    const vemo_serve::Handler serial(serialImages, 85, grid);
    const std::vector<std::string> paths = TilePaths(serialImages.images()[0]->size(), grid);
    std::map<std::string, std::string> expected;
    for (const std::string& p : paths) {
      const vemo_serve::Response r = serial.Get(p, "localhost", "");
      ASSERT_EQ(r.status, 200) << p << ": " << r.body;
      expected[p] = r.body;
    }

    const vemo_serve::ImageSet sharedImages({path}, 8);
    const vemo_serve::Handler shared(sharedImages, 85, grid);
    constexpr int kThreads = 16;
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const vemo_host::ComSession threadCom;
        // Half the threads walk the tiles forwards and half backwards, all from the same start,
        // so that several want each file tile at about the same moment.
        for (size_t k = 0; k < paths.size(); ++k) {
          const std::string& p = t % 2 == 0 ? paths[k] : paths[paths.size() - 1 - k];
          const vemo_serve::Response r = shared.Get(p, "localhost", "");
          if (r.status != 200 || r.body != expected.at(p)) mismatches[t].push_back(p);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t][0];
  }
}

}  // namespace
