// Pixel memory of DIB sections. A viewer makes and deletes bitmaps of the same few sizes many
// times a second, and fresh pages cost a fault each on first touch and a trip to the kernel on
// release, several times what filling them does. Released blocks are therefore kept, the few
// most recent within a bounded total size, and handed out again zeroed, as new sections always
// are; or as they are, to a caller that overwrites every byte at once (zeroing would be a pass of
// its own). A thread gets back the block it released last before any other thread's: threads
// that each make and delete a bitmap per view then write pages of their own, hot in their own
// core's caches, instead of passing blocks round among cores.
#pragma once

#include <cstddef>

namespace posixwin {

struct PixelBlock {
  void* bytes = nullptr;
  std::size_t capacity = 0;
};

enum class Contents { Zeroed, Unspecified };

// `size` bytes (capacity at least that), zeroed or holding whatever they held, or a null block
// when memory is short.
PixelBlock AcquirePixels(std::size_t size, Contents contents);

// Keeps the block for reuse or frees it.
void ReleasePixels(PixelBlock block);

}  // namespace posixwin
