#include "scene/pool/memory_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vemo::pool {
namespace {

// Many threads entering with pieces of work of assorted sizes: what is in flight never passes
// the capacity, except for a piece larger than it, which runs alone; every piece gets in.
TEST(MemoryGateTest, KeepsWhatIsInFlightWithinTheCapacity) {
  std::atomic<std::size_t> lent{0}, mostLent{0};
  std::atomic<int32_t> running{0};
  std::atomic<bool> crowded{false};
  MemoryGate gate(
      100, [&](std::size_t bytes) { mostLent = std::max<std::size_t>(mostLent, lent += bytes); },
      [&](std::size_t bytes) { lent -= bytes; });
  const std::vector<std::size_t> sizes = {10, 30, 60, 250, 40, 100, 5, 70};
  std::vector<std::thread> threads;
  std::atomic<int32_t> done{0};
  for (int32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < 50; ++i) {
        const std::size_t bytes = sizes[static_cast<std::size_t>(t + i) % sizes.size()];
        const GatePass pass(gate, bytes);
        const int32_t others = running++;
        if (bytes > gate.Capacity() && others > 0) crowded = true;
        std::this_thread::yield();
        --running;
      }
      ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done, 8);
  EXPECT_FALSE(crowded) << "a piece over the capacity ran beside another";
  EXPECT_EQ(gate.InFlight(), 0u);
  EXPECT_EQ(lent, 0u);
  EXPECT_LE(gate.PeakInFlight(), 250u);
  EXPECT_LE(mostLent, gate.PeakInFlight()) << "what was passed on exceeded what was in flight";
}

// A piece waits for room and enters as soon as enough leaves; the gate tells when it drains.
TEST(MemoryGateTest, APieceWaitsForRoom) {
  std::atomic<int32_t> drained{0};
  MemoryGate gate(100, {}, {}, [&] { ++drained; });
  gate.Enter(80);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    const GatePass pass(gate, 30);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  gate.Leave(80);
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(gate.InFlight(), 0u);
  EXPECT_EQ(gate.PeakInFlight(), 80u);
  EXPECT_EQ(drained, 2);   // once the 80 left, once the 30 did
}

}  // namespace
}  // namespace vemo::pool
