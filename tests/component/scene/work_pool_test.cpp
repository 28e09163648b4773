#include "scene/pool/work_pool.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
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

// Host threads holding every core each run their own batch: no sleeping worker is woken to take
// a core from one of them, while a lone caller's batch spreads over the idle workers.
TEST(WorkPoolTest, HostThreadsHoldingEveryCoreRunTheirOwnBatchesAndALoneOneSpreads) {
  constexpr int32_t kWorkers = 2;                  // three cores, counting a caller
  WorkPool pool(kWorkers);
  while (pool.FreeWorkers() < kWorkers) std::this_thread::yield();
  std::latch inside(kWorkers + 1), release(1);
  std::vector<std::thread> holders;
  for (int32_t h = 0; h <= kWorkers; ++h) {
    holders.emplace_back([&] {
      pool.Run(1, [&](std::size_t) {
        inside.count_down();
        release.wait();
      });
    });
  }
  inside.wait();
  EXPECT_EQ(pool.FreeWorkers(), 0);
  std::vector<std::thread::id> ranOn(16);
  std::thread late([&] { pool.Run(ranOn.size(), [&](std::size_t i) { ranOn[i] = std::this_thread::get_id(); }); });
  const std::thread::id lateId = late.get_id();
  late.join();
  for (const std::thread::id& id : ranOn) EXPECT_EQ(id, lateId);
  release.count_down();
  for (auto& holder : holders) holder.join();

  while (pool.FreeWorkers() < kWorkers) std::this_thread::yield();
  std::latch all(kWorkers + 1);
  std::set<std::thread::id> spread;
  std::mutex lock;
  // Each of three items waits for the other two: they finish only when three threads run them.
  pool.Run(kWorkers + 1, [&](std::size_t) {
    all.arrive_and_wait();
    const std::lock_guard<std::mutex> hold(lock);
    spread.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(spread.size(), std::size_t{kWorkers + 1});
}

#ifdef __linux__
// A process held to some cores (taskset, a container's cpuset) sizes its pool to them.
TEST(WorkPoolTest, UsableCoresFollowTheAffinityMask) {
  std::thread([] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCores(), 1);
    EXPECT_EQ(ConfiguredThreads(nullptr), 1);
    EXPECT_EQ(ConfiguredThreads("6"), 6);
  }).join();
}
#endif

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
