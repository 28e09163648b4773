// Pixel memory of DIB sections. A viewer makes and deletes bitmaps of the same few sizes many
// times a second, and fresh pages cost a fault each on first touch and a trip to the kernel on
// release, several times what filling them does. Released blocks are therefore kept, a few and
// of bounded total size, and handed out again zeroed, as new sections always are; or as they
// are, to a caller that overwrites every byte at once (zeroing would be a pass of its own).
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
