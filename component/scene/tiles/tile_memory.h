// Pixel memory of tiles. Panning decodes tiles about as fast as the cache drops others of the
// same size. Taking fresh memory for each makes the decoding thread's malloc arena grow its heap,
// an mprotect that holds the process's address-space lock against every other thread's page
// faults, and then fault in the new pages: with many threads decoding at once that, not the
// codec, is what stopped cold views from scaling. So the memory of dropped tiles is kept, a
// bounded total of it, and handed to the next tile of the same size. Safe from any thread.
#pragma once

#include <cstddef>

namespace vemo::tiles {

// The most bytes kept for reuse at once: dozens of common tiles, the few that panning threads
// drop and take again between two views, and little against the tile cache's bound.
inline constexpr std::size_t kSparePixelBytes = std::size_t{16} << 20;

// `bytes` of memory (uninitialised, with what an earlier tile left there when reused), or null
// when memory is short. Give it back with GivePixels or delete[].
std::byte* TakePixels(std::size_t bytes);

// Keeps memory from TakePixels of `bytes` for the next tile of that size, or frees it. Never
// throws.
void GivePixels(std::byte* pixels, std::size_t bytes) noexcept;

// The bytes kept for reuse at this moment.
std::size_t SparePixelBytes();

}  // namespace vemo::tiles
