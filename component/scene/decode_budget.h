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

// Half the cache bound, at least kMinDecodeBytes: what decodes in flight may hold at once.
std::size_t DecodeBudgetBytes(std::size_t cacheBound);

// Built on first use beside the shared tile cache.
pool::MemoryGate& SharedDecodeGate();

}  // namespace vemo::component
