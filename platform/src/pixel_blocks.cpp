#include "pixel_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace posixwin {
namespace {

// Enough for a bitmap in flight on each core of a common machine.
constexpr std::size_t kKeptBlocks = 16;
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

struct Kept {
  PixelBlock block;
  const void* owner = nullptr;   // the thread that released it (ThisThread)
};

std::mutex kept_mutex;
Kept kept[kKeptBlocks];   // in the order released: the last is the most recent
std::size_t kept_count = 0;
std::size_t kept_bytes = 0;

// An address of the calling thread's own, to tell threads apart.
const void* ThisThread() {
  static thread_local const char mark = 0;
  return &mark;
}

bool Fits(const PixelBlock& block, std::size_t size) { return block.capacity >= size && block.capacity / 2 <= size; }

// Takes kept[i] out, the others keeping their order.
PixelBlock Remove(std::size_t i) {
  const PixelBlock block = kept[i].block;
  std::copy(kept + i + 1, kept + kept_count, kept + i);
  --kept_count;
  kept_bytes -= block.capacity;
  return block;
}

// A kept block that holds `size` without wasting more than half of itself, or a null block: the
// one this thread released last, else the one released last. A thread that makes and deletes
// bitmaps over and over so writes the same pages each time, still in its own core's caches,
// rather than pages another core wrote last or each kept block in turn.
PixelBlock TakeKept(std::size_t size) {
  const std::lock_guard lock(kept_mutex);
  const void* self = ThisThread();
  std::size_t newest = kept_count;
  for (std::size_t i = kept_count; i-- > 0;) {
    if (!Fits(kept[i].block, size)) continue;
    if (kept[i].owner == self) return Remove(i);
    if (newest == kept_count) newest = i;
  }
  return newest < kept_count ? Remove(newest) : PixelBlock{};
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
  // The oldest kept blocks make room for this one, the likeliest to be wanted again soon.
  void* dropped[kKeptBlocks];
  std::size_t drops = 0;
  if (block.capacity <= kKeptBytes) {
    const std::lock_guard lock(kept_mutex);
    while (kept_count == kKeptBlocks || kept_bytes + block.capacity > kKeptBytes) dropped[drops++] = Remove(0).bytes;
    kept[kept_count++] = {block, ThisThread()};
    kept_bytes += block.capacity;
    block = {};
  }
  for (std::size_t i = 0; i < drops; ++i) std::free(dropped[i]);
  std::free(block.bytes);
}

}  // namespace posixwin
