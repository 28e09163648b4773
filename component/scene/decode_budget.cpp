#include "scene/decode_budget.h"

#include "scene/tiles/shared_cache.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemo::component {
namespace {

// glibc keeps what a thread frees in that thread's arena, and codecs free buffers of megabytes
// on every thread that decodes: after an eighth of the budget has been decoded through, the free
// pages of every arena go back to the system once no decode runs.
std::atomic<std::size_t> sinceTrim{0};

void Trim(std::size_t budget) {
  if (sinceTrim < budget / 8) return;
  sinceTrim = 0;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

std::size_t DecodeBudgetBytes(std::size_t cacheBound) { return std::max(kMinDecodeBytes, cacheBound / 2); }

pool::MemoryGate& SharedDecodeGate() {
  static const std::size_t budget = DecodeBudgetBytes(tiles::SharedTileCache().Bound());
  static pool::MemoryGate gate(
      budget, [](std::size_t bytes) { tiles::SharedTileCache().Lend(bytes); },
      [](std::size_t bytes) {
        tiles::SharedTileCache().GiveBack(bytes);
        sinceTrim += bytes;
      },
      [] { Trim(budget); });
  return gate;
}

}  // namespace vemo::component
