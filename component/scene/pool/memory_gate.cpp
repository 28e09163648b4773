#include "memory_gate.h"

#include <algorithm>
#include <utility>

namespace vemo::pool {

MemoryGate::MemoryGate(std::size_t capacity, std::function<void(std::size_t)> onAdmit,
                       std::function<void(std::size_t, std::size_t)> onLeave)
    : capacity_(capacity), onAdmit_(std::move(onAdmit)), onLeave_(std::move(onLeave)) {}

void MemoryGate::Enter(std::size_t bytes) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [&] { return inFlight_ == 0 || bytes <= capacity_ - std::min(capacity_, inFlight_); });
    inFlight_ += bytes;
    peak_ = std::max(peak_, inFlight_);
  }
  if (onAdmit_) onAdmit_(bytes);
}

void MemoryGate::Leave(std::size_t bytes) {
  std::size_t still = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    inFlight_ -= std::min(inFlight_, bytes);
    still = inFlight_;
  }
  room_.notify_all();
  if (onLeave_) onLeave_(bytes, still);
}

std::size_t MemoryGate::InFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return inFlight_;
}

std::size_t MemoryGate::PeakInFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

}  // namespace vemo::pool
