#include "scene/pool/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vemo::pool {
namespace {

TEST(WorkPoolTest, RunsEveryItemOnceWithOrWithoutWorkers) {
  for (int32_t workers : {0, 3}) {
    WorkPool pool(workers);
    std::vector<std::atomic<int32_t>> seen(100);
    pool.Run(seen.size(), [&](std::size_t i) { ++seen[i]; });
    pool.Run(0, [&](std::size_t) { ADD_FAILURE(); });
    for (auto& count : seen) EXPECT_EQ(count, 1);
  }
}

TEST(WorkPoolTest, ParallelBatchesFromManyThreadsAllComplete) {
  WorkPool pool(4);
  std::atomic<int64_t> total{0};
  std::vector<std::thread> hosts;
  for (int32_t h = 0; h < 8; ++h) {
    hosts.emplace_back([&] {
      for (int32_t round = 0; round < 50; ++round) pool.Run(64, [&](std::size_t i) { total += int64_t(i); });
    });
  }
  for (auto& host : hosts) host.join();
  EXPECT_EQ(total, int64_t{8} * 50 * (63 * 64 / 2));
}

// Items that start batches of their own on the same pool: a worker inside an item never waits
// for items that nobody runs.
TEST(WorkPoolTest, ParallelNestedBatchesDoNotDeadlock) {
  WorkPool pool(2);
  std::atomic<int32_t> inner{0};
  pool.Run(16, [&](std::size_t) { pool.Run(16, [&](std::size_t) { ++inner; }); });
  EXPECT_EQ(inner, 16 * 16);
}

TEST(WorkPoolTest, ThreadCountComesFromTheEnvironmentValue) {
  const auto cores = ConfiguredThreads(nullptr);
  EXPECT_GE(cores, 1);
  EXPECT_EQ(ConfiguredThreads("1"), 1);
  EXPECT_EQ(ConfiguredThreads("6"), 6);
  EXPECT_EQ(ConfiguredThreads("0"), cores);
  EXPECT_EQ(ConfiguredThreads("x"), cores);
}

}  // namespace
}  // namespace vemo::pool
