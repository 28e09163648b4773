// How this thread's last Open chose a format, line by line, for IImageDiagnostics and the trace.
#pragma once

#include <cstddef>

namespace vemo::component {

inline constexpr std::size_t kOpenReportBytes = 2048;

void StartOpenReport(const char* path);
// Adds "name: outcome" (outcome as given, or "declined: reason").
void ReportFormat(const char* name, const char* outcome);
const char* LastOpenReport();

// The display stretch the last Open chose, as text ("291 to 694: ..."); StartOpenReport forgets it.
void ReportStretch(double low, double high, std::size_t samples);
const char* LastOpenStretch();

}  // namespace vemo::component
