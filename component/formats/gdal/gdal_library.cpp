#include "formats/gdal/gdal_library.h"

#include "core/reason.h"
#include "formats/gdal/gdal_drivers.h"
#include "formats/gdal/gdal_references.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <mutex>
#include <string>

namespace vemo::component {
namespace {

// The first warning or error GDAL gave on this thread under the current guard: often the cause,
// where the last one (what GDAL's caller failed at) is only its consequence.
thread_local std::string tFirstMessage;

void KeepFirstMessage(CPLErr level, CPLErrorNum, const char* message) {
  if (level >= CE_Warning && tFirstMessage.empty() && message != nullptr) tFirstMessage = message;
}

void SetDefaultOption(const char* key, const char* value) {
  if (CPLGetConfigOption(key, nullptr) == nullptr) CPLSetConfigOption(key, value);
}

}  // namespace

void EnsureGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No .aux.xml files beside the user's images.
    SetDefaultOption("GDAL_PAM_ENABLED", "NO");
    // Decoded pixels are kept in the component's own tile cache; GDAL's block cache only
    // needs to hold strips that several tiles share (in MiB).
    SetDefaultOption("GDAL_CACHEMAX", "64");
    // A VRT's Python pixel functions would run code from the file: off, whatever the host set.
    CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
    GDALAllRegister();
  });
}

QuietGdalErrors::QuietGdalErrors() {
  tFirstMessage.clear();
  CPLPushErrorHandler(KeepFirstMessage);
  if (CPLGetConfigOption("GDAL_NUM_THREADS", nullptr) == nullptr) {
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", "1");
    oneCodecThread_ = true;
  }
}
QuietGdalErrors::~QuietGdalErrors() {
  if (oneCodecThread_) CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
  CPLPopErrorHandler();
  CPLErrorReset();
  tFirstMessage.clear();
}

bool FailFromGdal(const char* what) {
  const char* message = CPLGetLastErrorMsg();
  if (message == nullptr || message[0] == '\0') return Fail("%s", what);
  if (tFirstMessage.empty() || tFirstMessage == message) return Fail("%s: GDAL: %s", what, message);
  return Fail("%s: GDAL: %s; then: %s", what, tFirstMessage.c_str(), message);
}

GDALDatasetH OpenLocalRaster(const char* path) {
  EnsureGdal();
  if (!CheckReferencesBeforeOpen(path)) return nullptr;
  // A file that a driver recognises but does not open is damaged or of a variant GDAL lacks.
  GDALDriverH driver = GDALIdentifyDriverEx(path, GDAL_OF_RASTER, LocalDrivers(), nullptr);
  CPLErrorReset();
  tFirstMessage.clear();
  GDALDatasetH dataset = GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, LocalDrivers(), nullptr, nullptr);
  if (dataset == nullptr) {
    const std::string what = driver != nullptr ? std::string("a file that GDAL's ") + GDALGetDriverShortName(driver) +
                                                     " driver recognises but cannot open"
                                               : "not an image in a raster format that GDAL reads";
    FailFromGdal(what.c_str());
    return nullptr;
  }
  if (!CheckFileList(dataset)) {
    GDALClose(dataset);
    return nullptr;
  }
  return dataset;
}

}  // namespace vemo::component
