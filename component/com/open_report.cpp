#include "com/open_report.h"

#include "core/reason.h"

#include <cstdio>
#include <cstring>

namespace vemo::component {
namespace {

// A fixed array for the reason given in core/reason.cpp.
thread_local char tReport[kOpenReportBytes];

}  // namespace

void StartOpenReport(const char* path) {
  tReport[0] = '\0';
  Trace("opening %s", path);
}

void ReportFormat(const char* name, const char* outcome) {
  const std::size_t used = std::strlen(tReport);
  std::snprintf(tReport + used, sizeof tReport - used, "%s: %s\n", name, outcome);
  Trace("%s: %s", name, outcome);
}

const char* LastOpenReport() { return tReport; }

}  // namespace vemo::component
