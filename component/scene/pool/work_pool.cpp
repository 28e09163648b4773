#include "work_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vemo::pool {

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
  // A single item, or no workers to share with: the caller runs it all, touching no lock.
  if (count == 1 || threads_.empty()) {
    for (std::size_t i = 0; i < count; ++i) item(i);
    return;
  }
  if (count == 0) return;
  auto batch = std::make_shared<Batch>();
  batch->item = &item;
  batch->count = count;
  {
    std::lock_guard<std::mutex> hold(lock_);
    open_.push_back(batch);
  }
  const std::size_t helpers = std::min<std::size_t>(count - 1, threads_.size());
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
