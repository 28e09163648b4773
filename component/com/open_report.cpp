#include "com/open_report.h"

#include "core/reason.h"

#include <cstdio>
#include <cstring>

namespace vemo::component {
namespace {

// A fixed array for the reason given in core/reason.cpp.
thread_local char tReport[kOpenReportBytes];
thread_local char tStretch[160];

}  // namespace

void StartOpenReport(const char* path) {
  tReport[0] = '\0';
  tStretch[0] = '\0';
  Trace("opening %s", path);
}

void ReportFormat(const char* name, const char* outcome) {
  const std::size_t used = std::strlen(tReport);
  std::snprintf(tReport + used, sizeof tReport - used, "%s: %s\n", name, outcome);
  Trace("%s: %s", name, outcome);
}

const char* LastOpenReport() { return tReport; }

void ReportStretch(double low, double high, std::size_t samples) {
  if (samples == 0) {
    std::snprintf(tStretch, sizeof tStretch, "%.6g to %.6g: no valid sample found", low, high);
  } else {
    std::snprintf(tStretch, sizeof tStretch, "%.6g to %.6g: 2nd to 98th percentile of %zu valid samples", low,
                  high, samples);
  }
  Trace("display stretch: %s", tStretch);
}

const char* LastOpenStretch() { return tStretch; }

}  // namespace vemo::component
