// Several threads decoding scenes of one source at once get what one thread gets alone.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vemo::test {
namespace {

TEST(Concurrency, ParallelDecodesOnOneSourceMatchSerialOnes) {
  TempDir dir;
  const std::string path = dir.File("tiled.tif");
  WriteImage({"tiled.tif", "GTiff", 512, 512, 3, GDT_Byte,
              {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE"}, {2, 4, 8}},
             path);
  Ref<IImageSource> source(OpenImage(path.c_str()));
  ASSERT_NE(source.p, nullptr);
  constexpr int kScenes = 24;
  const auto scene = [](int i) {
    const double m = 1.0 / (1 << (i % 4)) * (i % 5 == 0 ? 3 : 1);
    return TestRequest(i * 13 - 40, i * 7, 70, 50, m, {2, 1, 0});
  };
  std::vector<TestRequest> serial;
  for (int i = 0; i < kScenes; ++i) {
    serial.push_back(scene(i));
    ASSERT_EQ(source->Decode(&serial.back().q, 2, 0), S_OK);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int i = t % kScenes; i < kScenes; i += 3) {
          TestRequest r = scene(i);
          if (source->Decode(&r.q, 2, 0) != S_OK || r.storage != serial[i].storage) ++mismatches;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace vemo::test
