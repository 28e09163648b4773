// How the threads that a batch of decodes may use are shared among them: a view's decodes differ
// tenfold in work (a codestream tile decoded whole beside single cells of its neighbours), and an
// even share leaves the largest on the critical path while the small ones' threads sit idle.
#pragma once

#include <cstdint>
#include <vector>

namespace vemo::pool {

// Threads for each of the decodes of `work` (any unit, each > 0) run side by side on `threads`:
// every decode at least one, and its share of the threads by its work, rounded down (those raised
// to one paid for by the largest); the shares add up to at most `threads`, as an even split of
// equal work rounds down. One each when there are at least as many decodes as threads.
std::vector<int32_t> ThreadShares(const std::vector<double>& work, int32_t threads);

}  // namespace vemo::pool
