#include "pixel_blocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace posixwin {
namespace {

// Enough for a bitmap in flight on each core of a common machine.
constexpr std::size_t kKeptBlocks = 16;
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

std::mutex kept_mutex;
PixelBlock kept[kKeptBlocks];
std::size_t kept_count = 0;
std::size_t kept_bytes = 0;

// A kept block that holds `size` without wasting more than half of itself, or a null block.
PixelBlock TakeKept(std::size_t size) {
  const std::lock_guard lock(kept_mutex);
  for (std::size_t i = 0; i < kept_count; ++i) {
    if (kept[i].capacity >= size && kept[i].capacity / 2 <= size) {
      const PixelBlock block = kept[i];
      kept[i] = kept[--kept_count];
      kept_bytes -= block.capacity;
      return block;
    }
  }
  return {};
}

}  // namespace

PixelBlock AcquirePixels(std::size_t size, Contents contents) {
  PixelBlock block = TakeKept(size);
  if (block.bytes != nullptr) {
    if (contents == Contents::Zeroed) std::memset(block.bytes, 0, size);
    return block;
  }
  const std::size_t bytes = size == 0 ? 1 : size;
  block.bytes = contents == Contents::Zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  block.capacity = block.bytes != nullptr ? size : 0;
  return block;
}

void ReleasePixels(PixelBlock block) {
  if (block.bytes == nullptr) return;
  {
    const std::lock_guard lock(kept_mutex);
    if (kept_count < kKeptBlocks && kept_bytes + block.capacity <= kKeptBytes) {
      kept[kept_count++] = block;
      kept_bytes += block.capacity;
      return;
    }
  }
  std::free(block.bytes);
}

}  // namespace posixwin
