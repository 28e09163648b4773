#include "exports/reader_handle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <sched.h>
#endif

namespace {

// Locks striped over handles by address. A lock is held for a pointer's read and an AddRef, or
// a pointer's exchange, never across a call into the component that might wait.
constexpr std::size_t kStripes = 64;
std::atomic_flag stripes[kStripes];

class CellLock {
 public:
  explicit CellLock(ReaderHandle handle)
      : flag_(stripes[(reinterpret_cast<std::uintptr_t>(handle) / alignof(std::max_align_t)) % kStripes]) {
    while (flag_.test_and_set(std::memory_order_acquire)) {
#ifdef _WIN32
      SwitchToThread();
#else
      sched_yield();
#endif
    }
  }
  ~CellLock() { flag_.clear(std::memory_order_release); }
  CellLock(const CellLock&) = delete;
  CellLock& operator=(const CellLock&) = delete;

 private:
  std::atomic_flag& flag_;
};

}  // namespace

IImageSource* AcquireReaderSource(ReaderHandle handle) {
  if (handle == nullptr) return nullptr;
  const CellLock lock(handle);
  IImageSource* source = *ReaderCell(handle);
  if (source != nullptr) source->AddRef();
  return source;
}

IImageSource* ExchangeReaderSource(ReaderHandle handle, IImageSource* source) {
  const CellLock lock(handle);
  IImageSource* previous = *ReaderCell(handle);
  *ReaderCell(handle) = source;
  return previous;
}

bool ReaderHasSource(ReaderHandle handle) {
  if (handle == nullptr) return false;
  const CellLock lock(handle);
  return *ReaderCell(handle) != nullptr;
}
