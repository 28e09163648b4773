// Device-independent bitmap sections and the process-wide table of their handles.
//
// A handle holds a slot index and that slot's generation, which changes each time the slot is
// freed, so a stale, forged or twice-deleted handle never reaches a bitmap.
#include "posixwin/gdi.h"

#include "pixel_blocks.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Section {
  BITMAPINFOHEADER header;  // as created, with biSize 40 and biSizeImage filled in
  DWORD bitfields[3];       // the colour masks of a BI_BITFIELDS bitmap
  LONG stride;
  posixwin::PixelBlock pixels;
};

struct Slot {
  uintptr_t generation = 1;  // never 0, so a handle is never null
  bool live = false;
  Section section{};
};

// The low half of a handle is the slot index plus one, the high half the generation.
constexpr unsigned kIndexBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t kHalfMask = (uintptr_t{1} << kIndexBits) - 1;

std::mutex table_mutex;
std::vector<Slot> slots;
std::vector<size_t> free_slots;  // capacity kept at slots.size(), so freeing never allocates

HGDIOBJ MakeHandle(size_t index, uintptr_t generation) {
  return reinterpret_cast<HGDIOBJ>((generation << kIndexBits) | (index + 1));
}

// The live slot a handle names, or null. Call with the lock held.
Slot* Lookup(HGDIOBJ object) {
  const auto value = reinterpret_cast<uintptr_t>(object);
  const uintptr_t index_plus_one = value & kHalfMask;
  if (index_plus_one == 0 || index_plus_one > slots.size()) return nullptr;
  Slot& slot = slots[index_plus_one - 1];
  return slot.live && slot.generation == value >> kIndexBits ? &slot : nullptr;
}

HGDIOBJ Insert(const Section& section) {
  const std::lock_guard lock(table_mutex);
  size_t index;
  if (!free_slots.empty()) {
    index = free_slots.back();
    free_slots.pop_back();
  } else {
    if (slots.size() >= kHalfMask) return nullptr;  // the index would not fit its half
    free_slots.reserve(slots.size() + 1);
    slots.emplace_back();
    index = slots.size() - 1;
  }
  Slot& slot = slots[index];
  slot.live = true;
  slot.section = section;
  return MakeHandle(index, slot.generation);
}

bool SupportedFormat(WORD bit_count, DWORD compression) {
  switch (bit_count) {
    case 1:
    case 4:
    case 8:
    case 24:
      return compression == BI_RGB;
    case 16:
    case 32:
      return compression == BI_RGB || compression == BI_BITFIELDS;
    default:
      return false;
  }
}

// Checks the creation arguments and works out the section's layout; false when they are refused.
bool Describe(const BITMAPINFO* info, UINT usage, Section* out) {
  if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  // INT32_MIN has no absolute value; refusing it keeps the height arithmetic defined.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT32_MIN || header.biPlanes != 1 || !SupportedFormat(header.biBitCount, header.biCompression)) {
    return false;
  }
  const int64_t stride = ((int64_t{header.biWidth} * header.biBitCount + 31) / 32) * 4;
  const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  if (stride > INT32_MAX / rows) return false;
  out->header = header;
  out->header.biSize = sizeof(BITMAPINFOHEADER);
  out->header.biSizeImage = static_cast<DWORD>(stride * rows);
  out->stride = static_cast<LONG>(stride);
  std::memset(out->bitfields, 0, sizeof out->bitfields);
  if (header.biCompression == BI_BITFIELDS) {
    // The masks follow a 40-byte header and sit inside the larger header versions (52 bytes on).
    const size_t masks_at = header.biSize >= 52 ? 40 : header.biSize;
    std::memcpy(out->bitfields, reinterpret_cast<const BYTE*>(info) + masks_at, sizeof out->bitfields);
  }
  return true;
}

int GetBitmapObject(HANDLE object, int size, void* out) {
  Section section;
  {
    const std::lock_guard lock(table_mutex);
    const Slot* slot = Lookup(object);
    if (slot == nullptr) return 0;
    section = slot->section;
  }
  // As on the platform, the size asked for without a buffer is that of the BITMAP record.
  if (out == nullptr) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  DIBSECTION record{};
  record.dsBm.bmType = 0;
  record.dsBm.bmWidth = section.header.biWidth;
  // The BITMAP record counts rows; only the header keeps the sign that marks a top-down bitmap.
  record.dsBm.bmHeight = section.header.biHeight < 0 ? -section.header.biHeight : section.header.biHeight;
  record.dsBm.bmWidthBytes = section.stride;
  record.dsBm.bmPlanes = 1;
  record.dsBm.bmBitsPixel = section.header.biBitCount;
  record.dsBm.bmBits = section.pixels.bytes;
  if (size < static_cast<int>(sizeof(DIBSECTION))) {
    std::memcpy(out, &record.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
  }
  record.dsBmih = section.header;
  std::memcpy(record.dsBitfields, section.bitfields, sizeof record.dsBitfields);
  std::memcpy(out, &record, sizeof record);
  return sizeof(DIBSECTION);
}

HBITMAP NewSection(const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, posixwin::Contents contents) {
  if (bits != nullptr) *bits = nullptr;
  Section layout;
  // Sections backed by a file mapping are not provided.
  if (section != nullptr || !Describe(info, usage, &layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  layout.pixels = posixwin::AcquirePixels(layout.header.biSizeImage, contents);
  HGDIOBJ handle = nullptr;
  if (layout.pixels.bytes != nullptr) {
    try {
      handle = Insert(layout);
    } catch (const std::bad_alloc&) {
    }
  }
  if (handle == nullptr) {
    posixwin::ReleasePixels(layout.pixels);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bits != nullptr) *bits = layout.pixels.bytes;
  return static_cast<HBITMAP>(handle);
}

}  // namespace

extern "C" HBITMAP WINAPI CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, UINT usage, void** bits,
                                           HANDLE section, DWORD /*offset*/) {
  return NewSection(info, usage, bits, section, posixwin::Contents::Zeroed);
}

extern "C" HBITMAP WINAPI PosixwinCreateDIBSectionForOverwrite(const BITMAPINFO* info, UINT usage, void** bits) {
  return NewSection(info, usage, bits, nullptr, posixwin::Contents::Unspecified);
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ object) {
  posixwin::PixelBlock block;
  {
    const std::lock_guard lock(table_mutex);
    Slot* slot = Lookup(object);
    if (slot == nullptr) return FALSE;
    block = slot->section.pixels;
    slot->live = false;
    slot->section = {};
    // A slot whose generation would no longer fit its half of a handle is retired, never reused.
    if (++slot->generation <= kHalfMask) free_slots.push_back(static_cast<size_t>(slot - slots.data()));
  }
  posixwin::ReleasePixels(block);
  return TRUE;
}

extern "C" int WINAPI GetObjectA(HANDLE object, int size, void* out) { return GetBitmapObject(object, size, out); }

extern "C" int WINAPI GetObjectW(HANDLE object, int size, void* out) { return GetBitmapObject(object, size, out); }
