#include "exports/reader_handle.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

struct Slot {
  uintptr_t generation = 1;  // never 0, so a handle is never null
  bool live = false;
  ImageRef image;
};

// The low half of a handle is the slot index plus one, the high half the slot's generation.
constexpr unsigned kIndexBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t kHalfMask = (uintptr_t{1} << kIndexBits) - 1;

struct Table {
  std::vector<Slot> slots;
  std::vector<size_t> freeSlots;  // capacity kept at slots.size(), so destroying never allocates
};

// Constant-initialised and never destroyed: a host may still hold handles while the process
// exits, and their images must not be released into a component already unloaded.
SRWLOCK tableLock = SRWLOCK_INIT;
Table* table = nullptr;

class TableLock {
 public:
  TableLock() { AcquireSRWLockExclusive(&tableLock); }
  ~TableLock() { ReleaseSRWLockExclusive(&tableLock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// The live slot a handle names, or null. Call with the lock held.
Slot* Lookup(ReaderHandle handle) {
  if (table == nullptr) return nullptr;
  const auto value = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t indexPlusOne = value & kHalfMask;
  if (indexPlusOne == 0 || indexPlusOne > table->slots.size()) return nullptr;
  Slot& slot = table->slots[indexPlusOne - 1];
  return slot.live && slot.generation == value >> kIndexBits ? &slot : nullptr;
}

}  // namespace

ImageRef AdoptImage(IImageSource* source) {
  try {
    // On a failed allocation the deleter is called, so the reference is released either way.
    return ImageRef(source, [](IImageSource* s) { s->Release(); });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ReaderHandle CreateReaderHandle() {
  const TableLock lock;
  try {
    if (table == nullptr) table = new Table;
    size_t index;
    if (!table->freeSlots.empty()) {
      index = table->freeSlots.back();
      table->freeSlots.pop_back();
    } else {
      if (table->slots.size() >= kHalfMask) return nullptr;  // the index would not fit its half
      table->freeSlots.reserve(table->slots.size() + 1);
      table->slots.emplace_back();
      index = table->slots.size() - 1;
    }
    Slot& slot = table->slots[index];
    slot.live = true;
    return reinterpret_cast<ReaderHandle>((slot.generation << kIndexBits) | (index + 1));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DestroyReaderHandle(ReaderHandle handle) {
  ImageRef image;  // released after the lock, since it may be the image's last reference
  const TableLock lock;
  Slot* slot = Lookup(handle);
  if (slot == nullptr) return;
  image = std::move(slot->image);
  slot->live = false;
  // A slot whose generation would no longer fit its half of a handle is retired, never reused.
  if (++slot->generation <= kHalfMask) table->freeSlots.push_back(static_cast<size_t>(slot - table->slots.data()));
}

bool ReaderHandleIsLive(ReaderHandle handle) {
  const TableLock lock;
  return Lookup(handle) != nullptr;
}

ImageRef ReaderImage(ReaderHandle handle) {
  const TableLock lock;
  const Slot* slot = Lookup(handle);
  return slot != nullptr ? slot->image : nullptr;
}

bool ReplaceReaderImage(ReaderHandle handle, ImageRef image) {
  const TableLock lock;
  Slot* slot = Lookup(handle);
  if (slot == nullptr) return false;
  slot->image.swap(image);  // the previous image leaves with `image`, after the lock
  return true;
}
