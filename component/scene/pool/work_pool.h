// A pool of worker threads that help callers run batches of independent work items.
//
// The calling thread always works on its own batch; idle workers join in. A caller never waits
// for an item that nobody has started: once it has run out of items to take, it waits only for
// the ones that helpers are running. So a batch started from inside another batch's item does
// not deadlock, and a caller that finds every worker busy simply runs its whole batch itself.
//
// A caller wakes helpers only for the cores that no thread of the pool's work holds (callers
// inside Run count, and so do working workers): one host thread's batch spreads over every
// core, while as many host threads as cores each run their own batch on their own thread, with
// no worker woken to take a core from one of them and no tile decoded on one core for a view
// resampled on another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemo::pool {

class WorkPool {
 public:
  // An item gets its index in the batch. Items must not throw.
  using Item = std::function<void(std::size_t)>;

  explicit WorkPool(int32_t workers);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Runs item(0) .. item(count - 1), on this thread and on idle workers; returns when all ran.
  void Run(std::size_t count, const Item& item);

  int32_t Workers() const { return static_cast<int32_t>(threads_.size()); }

  // Idle workers that a batch started now may have for helpers: those waiting for work, as many
  // as there are cores that the pool's work leaves free (a hint: it may change at once).
  int32_t FreeWorkers() const;

 private:
  struct Batch;
  // Opens the batch to the workers, this thread working on it too.
  void RunShared(std::size_t count, const Item& item);
  void WorkerLoop();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> open_;   // batches with items nobody has taken yet
  bool stopping_ = false;
  std::atomic<int32_t> idle_{0};
  std::atomic<int32_t> callers_{0};   // threads inside Run, the pool's own workers not counted
  std::vector<std::thread> threads_;
};

// Threads for the shared pool, counting the caller: VEMO_THREADS when it is a positive number,
// else UsableCores().
int32_t ConfiguredThreads(const char* value);

// The cores that the calling thread may run on (on Linux its affinity mask), at least 1.
int32_t UsableCores();

// The process's pool, started on first use with ConfiguredThreads(VEMO_THREADS) - 1 workers.
WorkPool& SharedPool();

}  // namespace vemo::pool
