#include "scene/pool/thread_shares.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vemo::pool {
namespace {

// A view's decodes at level 0: a codestream tile decoded whole beside parts of its neighbours.
TEST(ThreadSharesTest, SharesFollowWorkWithinTheThreads) {
  struct Case {
    std::vector<double> work;
    int32_t threads;
    std::vector<int32_t> shares;
  };
  const Case cases[] = {
      {{1 << 20, 1 << 18, 3 << 16, 1 << 16}, 15, {10, 2, 1, 1}},  // 10, 2.5, 1.875, 0.625 of them
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 15, std::vector<int32_t>(12, 1)},  // as an even split
      {{1, 1, 1}, 15, {5, 5, 5}},
      {{100, 1, 1, 1, 1}, 6, {2, 1, 1, 1, 1}},                    // the small ones raised to one
      {{5, 1}, 2, {1, 1}},                                         // as many decodes as threads
      {{5, 1, 1}, 2, {1, 1, 1}},                                   // more
      {{7}, 1, {1}},
      {{7}, 9, {9}},
      {{}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.work) + " on " + std::to_string(c.threads));
    const std::vector<int32_t> shares = ThreadShares(c.work, c.threads);
    EXPECT_EQ(shares, c.shares);
    if (c.work.size() < static_cast<std::size_t>(c.threads)) {
      EXPECT_LE(std::accumulate(shares.begin(), shares.end(), 0), c.threads);
    }
  }
}

}  // namespace
}  // namespace vemo::pool
