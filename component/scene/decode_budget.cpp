#include "scene/decode_budget.h"

#include "scene/tiles/shared_cache.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemo::component {
namespace {

// glibc keeps what a thread frees in that thread's arena, and codecs free buffers of megabytes
// on every thread that decodes: after large decodes (those of small parts free little, and
// trimming costs the views after it their page faults) of an eighth of the budget in all, the
// free pages of every arena go back to the system once no decode runs. A thread of its own does
// it, so that no view waits for it.
constexpr std::size_t kLargeDecodeBytes = std::size_t{4} << 20;

class Trimmer {
 public:
  explicit Trimmer(std::size_t threshold) : threshold_(threshold) {
    std::thread([this] { Run(); }).detach();   // lives as long as the process, like the gate
  }

  void Passed(std::size_t bytes) {
    if (bytes >= kLargeDecodeBytes) sinceTrim_ += bytes;
  }

  void Drained() {
    if (sinceTrim_ < threshold_) return;
    sinceTrim_ = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      due_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return due_; });
      due_ = false;
      hold.unlock();
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
    }
  }

  const std::size_t threshold_;
  std::atomic<std::size_t> sinceTrim_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  bool due_ = false;
};

}  // namespace

std::size_t DecodeBudgetBytes(std::size_t cacheBound) { return std::max(kMinDecodeBytes, cacheBound / 4); }

pool::MemoryGate& SharedDecodeGate() {
  static const std::size_t budget = DecodeBudgetBytes(tiles::SharedTileCache().Bound());
  static Trimmer& trimmer = *new Trimmer(budget / 8);   // never destroyed: its thread outlives main
  static pool::MemoryGate gate(
      budget, [](std::size_t bytes) { tiles::SharedTileCache().Lend(bytes); },
      [](std::size_t bytes) {
        tiles::SharedTileCache().GiveBack(bytes);
        trimmer.Passed(bytes);
      },
      [] { trimmer.Drained(); });
  return gate;
}

}  // namespace vemo::component
