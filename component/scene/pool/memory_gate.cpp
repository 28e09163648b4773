#include "memory_gate.h"

#include <algorithm>
#include <utility>

namespace vemo::pool {

MemoryGate::MemoryGate(std::size_t capacity, Bytes onAdmit, Bytes onLeave, std::function<void()> onDrained)
    : capacity_(capacity), onAdmit_(std::move(onAdmit)), onLeave_(std::move(onLeave)),
      onDrained_(std::move(onDrained)) {}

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
  if (onLeave_) onLeave_(bytes);
  bool drained = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    inFlight_ -= std::min(inFlight_, bytes);
    drained = inFlight_ == 0;
  }
  room_.notify_all();
  if (drained && onDrained_) onDrained_();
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
