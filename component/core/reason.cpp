#include "core/reason.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vemo::component {
namespace {

// A fixed array, not a string: heap memory reachable only from a loaded module's thread-local
// storage is invisible to leak checkers' thread scans.
thread_local char tLastReason[kReasonBytes];

bool Tracing() {
  static const bool on = [] {
    const char* value = std::getenv("VEMO_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void TraceLine(const char* text) {
  if (Tracing()) std::fprintf(stderr, "vemo: %s\n", text);
}

}  // namespace

bool Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(tLastReason, sizeof tLastReason, format, args);
  va_end(args);
  return false;
}

void AddContext(const char* format, ...) {
  char joined[kReasonBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(joined, sizeof joined, format, args);
  va_end(args);
  // Cut to fit: the context first, then as much of the cause as there is room for.
  std::size_t used = std::strlen(joined);
  if (tLastReason[0] != '\0') {
    const char* parts[] = {": ", tLastReason};
    for (const char* part : parts) {
      const std::size_t take = std::min(std::strlen(part), sizeof joined - 1 - used);
      std::memcpy(joined + used, part, take);
      used += take;
    }
  }
  joined[used] = '\0';
  std::memcpy(tLastReason, joined, used + 1);
}

void ClearReason() { tLastReason[0] = '\0'; }

const char* LastReason() { return tLastReason; }

void Trace(const char* format, ...) {
  if (!Tracing()) return;
  char text[kReasonBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TraceLine(text);
}

}  // namespace vemo::component
