// The decoding handles of one file (a GDAL dataset, a libtiff handle with its tile buffer): a
// handle serves one thread at a time, so each read takes one for its length and gives it back.
// Handles are made on demand, at most `capacity` at once; a thread that finds them all taken
// waits for one to come back. Safe to use from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vemo::component {

template <typename Handle>
class HandlePool {
 public:
  // `make` opens a new handle into its argument, false when it cannot; `close` closes one.
  HandlePool(std::size_t capacity, std::function<bool(Handle*)> make, std::function<void(Handle&)> close)
      : capacity_(capacity), make_(std::move(make)), close_(std::move(close)) {}
  ~HandlePool() {
    for (Handle& handle : idle_) close_(handle);
  }
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // Takes in a handle made elsewhere, counted against the capacity like the others.
  void Adopt(Handle handle) {
    {
      std::lock_guard lock(mutex_);
      ++made_;
    }
    Release(std::move(handle));
  }

  // Takes an idle handle, makes one, or waits for one; false when a new one could not be made.
  bool Acquire(Handle* handle) {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || made_ < capacity_; });
    if (!idle_.empty()) {
      *handle = std::move(idle_.back());
      idle_.pop_back();
      return true;
    }
    ++made_;
    lock.unlock();
    if (make_(handle)) return true;
    Forget();
    return false;
  }

  // Gives a handle back for the next read.
  void Release(Handle handle) {
    {
      std::lock_guard lock(mutex_);
      try {
        idle_.push_back(std::move(handle));
      } catch (const std::bad_alloc&) {
        --made_;
        close_(handle);
      }
    }
    returned_.notify_one();
  }

  // Makes one more idle handle while there is room for it, so that a first read need not;
  // false when there is none or it cannot be made.
  bool AddIdle() {
    {
      std::lock_guard lock(mutex_);
      if (made_ >= capacity_) return false;
      ++made_;
    }
    Handle handle{};
    if (!make_(&handle)) {
      Forget();
      return false;
    }
    Release(std::move(handle));
    return true;
  }

  // A handle held for one scope and given back on every way out of it.
  class Lease {
   public:
    explicit Lease(HandlePool& pool) : pool_(pool), held_(pool.Acquire(&handle_)) {}
    ~Lease() {
      if (held_) pool_.Release(std::move(handle_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    // Null when no handle could be had.
    Handle* get() { return held_ ? &handle_ : nullptr; }

   private:
    HandlePool& pool_;
    Handle handle_{};
    const bool held_;
  };

 private:
  // A handle counted as made could not be made after all.
  void Forget() {
    {
      std::lock_guard lock(mutex_);
      --made_;
    }
    returned_.notify_one();
  }

  const std::size_t capacity_;
  const std::function<bool(Handle*)> make_;
  const std::function<void(Handle&)> close_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t made_ = 0;
  std::vector<Handle> idle_;
};

}  // namespace vemo::component
