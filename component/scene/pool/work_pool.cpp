#include "work_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sched.h>
#endif

namespace vemo::pool {
namespace {

// The pool a thread counts as working for (its own, for a worker; the one whose Run it is in,
// for a caller), so that a batch started from inside an item does not count its thread twice.
thread_local const WorkPool* working_for = nullptr;

}  // namespace

struct WorkPool::Batch {
  const Item* item = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};     // the next index to take
  std::size_t finished = 0;             // under `lock`
  std::mutex lock;
  std::condition_variable allDone;

  // Takes and runs items until none is left; true when this thread ran the batch's last one.
  void Work() {
    std::size_t ran = 0;
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      (*item)(i);
      ++ran;
    }
    if (ran == 0) return;
    std::lock_guard<std::mutex> hold(lock);
    finished += ran;
    if (finished == count) allDone.notify_all();
  }
};

WorkPool::WorkPool(int32_t workers) {
  for (int32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkPool::Run(std::size_t count, const Item& item) {
  if (count == 0) return;
  // Counted while it runs items, unless it is a worker of this pool or counted already.
  const WorkPool* const outer = working_for;
  if (outer != this) {
    working_for = this;
    callers_.fetch_add(1, std::memory_order_relaxed);
  }
  if (count == 1 || threads_.empty()) {
    // A single item, or no workers to share with: the caller runs it all, touching no lock.
    for (std::size_t i = 0; i < count; ++i) item(i);
  } else {
    RunShared(count, item);
  }
  if (outer != this) {
    callers_.fetch_sub(1, std::memory_order_relaxed);
    working_for = outer;
  }
}

int32_t WorkPool::FreeWorkers() const {
  const int32_t idle = idle_.load(std::memory_order_relaxed);
  const int32_t working = callers_.load(std::memory_order_relaxed) + Workers() - idle;
  return std::max(0, std::min(idle, Workers() + 1 - working));
}

void WorkPool::RunShared(std::size_t count, const Item& item) {
  auto batch = std::make_shared<Batch>();
  batch->item = &item;
  batch->count = count;
  {
    std::lock_guard<std::mutex> hold(lock_);
    open_.push_back(batch);
  }
  // Workers already awake take open batches as they finish theirs; sleeping ones are woken
  // only for free cores.
  const std::size_t helpers = std::min<std::size_t>(count - 1, static_cast<std::size_t>(FreeWorkers()));
  for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
  batch->Work();
  {
    std::lock_guard<std::mutex> hold(lock_);
    open_.erase(std::remove(open_.begin(), open_.end(), batch), open_.end());
  }
  std::unique_lock<std::mutex> hold(batch->lock);
  batch->allDone.wait(hold, [&] { return batch->finished == batch->count; });
}

void WorkPool::WorkerLoop() {
  working_for = this;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    idle_.fetch_add(1, std::memory_order_relaxed);
    wake_.wait(hold, [&] { return stopping_ || !open_.empty(); });
    idle_.fetch_sub(1, std::memory_order_relaxed);
    if (stopping_) return;
    std::shared_ptr<Batch> batch = open_.front();
    if (batch->next.load() >= batch->count) {
      open_.pop_front();
      continue;
    }
    hold.unlock();
    batch->Work();
    hold.lock();
  }
}

int32_t ConfiguredThreads(const char* value) {
  if (value != nullptr && *value != '\0' && std::strspn(value, "0123456789") == std::strlen(value) &&
      std::strlen(value) <= 4) {
    const int parsed = std::atoi(value);
    if (parsed > 0) return parsed;
  }
  return UsableCores();
}

int32_t UsableCores() {
#ifdef __linux__
  // The cores this process may run on (taskset, a container's cpuset), not all the machine's:
  // workers beyond them only take turns with the callers.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkPool& SharedPool() {
#ifdef _WIN32
  // Never destroyed on Windows: when the process exits, Windows has ended the workers before the
  // module's static destructors run, and joining them there waits forever. The module stays
  // loaded once loaded (com/module.cpp pins it), so the pool lives as long as the process.
  static WorkPool& pool = *new WorkPool(ConfiguredThreads(std::getenv("VEMO_THREADS")) - 1);
#else
  static WorkPool pool(ConfiguredThreads(std::getenv("VEMO_THREADS")) - 1);
#endif
  return pool;
}

}  // namespace vemo::pool
