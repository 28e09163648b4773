#include "thread_shares.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vemo::pool {

std::vector<int32_t> ThreadShares(const std::vector<double>& work, int32_t threads) {
  std::vector<int32_t> shares(work.size(), 1);
  const auto count = static_cast<int64_t>(work.size());
  if (count == 0 || count >= threads) return shares;
  const double total = std::accumulate(work.begin(), work.end(), 0.0);
  if (!(total > 0)) return shares;
  int32_t given = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    shares[i] = std::max<int32_t>(1, static_cast<int32_t>(std::floor(threads * work[i] / total)));
    given += shares[i];
  }
  // Small decodes raised to one thread are paid for by the largest shares.
  while (given > threads) {
    --*std::max_element(shares.begin(), shares.end());
    --given;
  }
  return shares;
}

}  // namespace vemo::pool
