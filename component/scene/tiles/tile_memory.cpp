#include "tile_memory.h"

#include <mutex>
#include <new>
#include <vector>

namespace vemo::tiles {
namespace {

// Kept memory by size, a bin only while it holds some: a view's tiles come in a few sizes (the
// grid's, its edge ones'), so the bins are few and a linear search is quick.
constexpr std::size_t kMaxBins = 32;

struct Bin {
  std::size_t bytes;
  std::vector<std::byte*> spare;
};

struct Spare {
  std::mutex lock;
  std::vector<Bin> bins;
  std::size_t bytes = 0;
};

// Never destroyed: tiles of the process's cache give their memory back while statics are
// destroyed at exit, in no order this file controls.
Spare& Kept() {
  static Spare& spare = *new Spare;
  return spare;
}

}  // namespace

std::byte* TakePixels(std::size_t bytes) {
  {
    Spare& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    for (Bin& bin : kept.bins) {
      if (bin.bytes != bytes) continue;
      std::byte* pixels = bin.spare.back();
      bin.spare.pop_back();
      kept.bytes -= bytes;
      if (bin.spare.empty()) {
        if (&bin != &kept.bins.back()) bin = std::move(kept.bins.back());
        kept.bins.pop_back();
      }
      return pixels;
    }
  }
  return new (std::nothrow) std::byte[bytes];
}

void GivePixels(std::byte* pixels, std::size_t bytes) noexcept {
  if (pixels == nullptr) return;
  {
    Spare& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.bytes + bytes <= kSparePixelBytes) {
      try {
        Bin* home = nullptr;
        for (Bin& bin : kept.bins) {
          if (bin.bytes == bytes) home = &bin;
        }
        if (home == nullptr && kept.bins.size() < kMaxBins) home = &kept.bins.emplace_back(Bin{bytes, {}});
        if (home == nullptr) {
          delete[] pixels;
          return;
        }
        home->spare.push_back(pixels);
        kept.bytes += bytes;
        return;
      } catch (const std::bad_alloc&) {
        // No room to note it: freed below.
      }
    }
  }
  delete[] pixels;
}

std::size_t SparePixelBytes() {
  Spare& kept = Kept();
  const std::lock_guard<std::mutex> hold(kept.lock);
  return kept.bytes;
}

}  // namespace vemo::tiles
