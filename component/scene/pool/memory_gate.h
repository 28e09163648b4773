// Admits work by the memory it will use: decodes whose codec needs far more memory than the
// tiles they give (OpenJPEG takes in a whole codestream tile's data and sets up every
// code-block of it to decode any part) wait until those already running leave room, so the
// bytes in flight stay within a bound however many threads decode at once. A piece of work
// larger than the whole bound is admitted alone, when nothing else runs: it is never refused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vemo::pool {

class MemoryGate {
 public:
  // `onAdmit` learns of the bytes of each admission once they are counted, `onLeave` before they
  // stop being counted (so what they pass on never exceeds what is in flight), `onDrained` of
  // each moment nothing is left in flight; all under no lock of the gate, and any may be empty.
  // The shared gate lends the bytes from the tile cache.
  using Bytes = std::function<void(std::size_t)>;
  MemoryGate(std::size_t capacity, Bytes onAdmit = {}, Bytes onLeave = {}, std::function<void()> onDrained = {});
  MemoryGate(const MemoryGate&) = delete;
  MemoryGate& operator=(const MemoryGate&) = delete;

  // Waits until `bytes` fit beside what is in flight (or nothing is), then counts them.
  void Enter(std::size_t bytes);
  void Leave(std::size_t bytes);

  std::size_t Capacity() const { return capacity_; }
  std::size_t InFlight() const;
  // The most bytes that were ever in flight at once.
  std::size_t PeakInFlight() const;

 private:
  const std::size_t capacity_;
  const Bytes onAdmit_, onLeave_;
  const std::function<void()> onDrained_;
  mutable std::mutex lock_;
  std::condition_variable room_;
  std::size_t inFlight_ = 0;
  std::size_t peak_ = 0;
};

// Holds `bytes` of a gate for its lifetime.
class GatePass {
 public:
  GatePass(MemoryGate& gate, std::size_t bytes) : gate_(gate), bytes_(bytes) { gate_.Enter(bytes_); }
  ~GatePass() { gate_.Leave(bytes_); }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;

 private:
  MemoryGate& gate_;
  const std::size_t bytes_;
};

}  // namespace vemo::pool
