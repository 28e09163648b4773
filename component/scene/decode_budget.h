// The process's bound on the memory that decoders hold while they run, beside the tile cache.
//
// A codec's working memory is counted against the tile cache's bound: every admitted decode
// lends its estimate to the shared cache, which drops kept tiles to make room, so kept tiles and
// decodes in flight together stay within the cache's bound, or within kMinDecodeBytes when that
// is larger (a cache turned off still lets decodes run, a few at a time). Decodes wait at the
// gate until what runs leaves room; one larger than the whole budget runs alone.
#pragma once

#include "scene/pool/memory_gate.h"

#include <cstddef>

namespace vemo::component {

inline constexpr std::size_t kMinDecodeBytes = std::size_t{64} << 20;

// A quarter of the cache bound, at least kMinDecodeBytes: what decodes in flight may hold at once
// (more decodes side by side leave more freed memory scattered over the threads' heap arenas).
std::size_t DecodeBudgetBytes(std::size_t cacheBound);

// Built on first use beside the shared tile cache.
pool::MemoryGate& SharedDecodeGate();

// Decodes below this pass unmetered: one per thread at most, they fit in the 64 MiB that the
// memory bound leaves beside the caches, and metering each of the hundreds of small decodes of a
// zoomed-out view costs it more than they hold.
inline constexpr std::size_t kUnmeteredDecodeBytes = std::size_t{2} << 20;

// Holds a decode's estimated bytes of the shared gate for its lifetime, unless they are few.
class DecodePass {
 public:
  explicit DecodePass(std::size_t bytes) : bytes_(bytes < kUnmeteredDecodeBytes ? 0 : bytes) {
    if (bytes_ != 0) SharedDecodeGate().Enter(bytes_);
  }
  ~DecodePass() {
    if (bytes_ != 0) SharedDecodeGate().Leave(bytes_);
  }
  DecodePass(const DecodePass&) = delete;
  DecodePass& operator=(const DecodePass&) = delete;

 private:
  const std::size_t bytes_;
};

}  // namespace vemo::component
