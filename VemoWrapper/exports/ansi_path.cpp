#include "exports/ansi_path.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace {
// Units longer than this are not converted: half the largest 32-bit signed integer.
constexpr size_t kMaxPathUnits = 0x3FFFFFFF;
// One UTF-16 unit takes at most 3 bytes in the ANSI code page (UTF-8, where the ANSI code page
// is UTF-8; 2 in double-byte code pages), so every representable path fits.
constexpr size_t kMaxBytesPerUnit = 3;

// Whether `bytes` converts back to exactly `path` (`units` with its terminator). This is what
// WC_NO_BEST_FIT_CHARS and lpUsedDefaultChar tell for most code pages, but neither is accepted
// where the ANSI code page is UTF-8; the way back is answered by every code page alike.
bool ConvertsBack(const char* bytes, const WCHAR* path, size_t units) {
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes, -1, nullptr, 0);
  if (needed <= 0 || static_cast<size_t>(needed) != units) return false;
  const std::unique_ptr<WCHAR[]> back(new (std::nothrow) WCHAR[units]);
  return back != nullptr && MultiByteToWideChar(CP_ACP, 0, bytes, -1, back.get(), needed) == needed &&
         std::memcmp(back.get(), path, units * sizeof(WCHAR)) == 0;
}
}  // namespace

AnsiPath::AnsiPath(const WCHAR* path) {
  if (path == nullptr) return;
  const size_t units = wcslen(path) + 1;  // with the terminator
  if (units > kMaxPathUnits) return;
  const size_t size = units * kMaxBytesPerUnit;
  if (size > static_cast<size_t>(INT_MAX)) return;
  buffer_.reset(new (std::nothrow) char[size]);
  if (!buffer_) return;
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, buffer_.get(), static_cast<int>(size), nullptr, nullptr) == 0) {
    buffer_.reset();
    return;
  }
  faithful_ = ConvertsBack(buffer_.get(), path, units);
}
