// Why the component did what it did: the reason for the last failure on this thread, kept for
// the host to read through IComponentDiagnostics, and a trace of each decision on stderr when
// VEMO_TRACE=1 (off by default; never written to a file).
#pragma once

#include <cstddef>

namespace vemo::component {

// The longest reason kept, in bytes with its terminator; longer ones are cut.
inline constexpr std::size_t kReasonBytes = 512;

// Formats the reason (printf style) as this thread's last failure and returns false,
// so a failing path can end with `return Fail("...")`.
[[gnu::format(printf, 1, 2)]] bool Fail(const char* format, ...);

// Prefixes this thread's last failure with "context: " (printf style), keeping what follows.
[[gnu::format(printf, 1, 2)]] void AddContext(const char* format, ...);

// Forgets this thread's last failure.
void ClearReason();

// This thread's last failure; empty when there was none.
const char* LastReason();

// Sends one decision to stderr when tracing is on; the text is not kept.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);

}  // namespace vemo::component
