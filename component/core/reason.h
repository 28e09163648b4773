// Why the component did what it did: the reason for the last failure on this thread, kept for
// the host to read through IComponentDiagnostics, and a trace of each decision on stderr when
// VEMO_TRACE=1 (off by default; never written to a file).
#pragma once

#include <cstddef>

// printf's formats as C99 has them (%zu) on every target: mingw's C99 printf is the component's
// there (__USE_MINGW_ANSI_STDIO, set by its build), and the checks follow it.
#ifdef _WIN32
#define VEMO_PRINTF_FORMAT [[gnu::format(gnu_printf, 1, 2)]]
#else
#define VEMO_PRINTF_FORMAT [[gnu::format(printf, 1, 2)]]
#endif

namespace vemo::component {

// The longest reason kept, in bytes with its terminator; longer ones are cut.
inline constexpr std::size_t kReasonBytes = 512;

// Formats the reason (printf style) as this thread's last failure and returns false,
// so a failing path can end with `return Fail("...")`.
VEMO_PRINTF_FORMAT bool Fail(const char* format, ...);

// Prefixes this thread's last failure with "context: " (printf style), keeping what follows.
VEMO_PRINTF_FORMAT void AddContext(const char* format, ...);

// Forgets this thread's last failure.
void ClearReason();

// This thread's last failure; empty when there was none.
const char* LastReason();

// Sends one decision to stderr when tracing is on; the text is not kept.
VEMO_PRINTF_FORMAT void Trace(const char* format, ...);

}  // namespace vemo::component
