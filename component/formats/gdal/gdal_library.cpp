#include "formats/gdal/gdal_library.h"

#include "core/reason.h"
#include "formats/gdal/gdal_drivers.h"
#include "formats/gdal/gdal_references.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <mutex>

namespace vemo::component {
namespace {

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

QuietGdalErrors::QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
QuietGdalErrors::~QuietGdalErrors() {
  CPLPopErrorHandler();
  CPLErrorReset();
}

bool FailFromGdal(const char* what) {
  const char* message = CPLGetLastErrorMsg();
  if (message == nullptr || message[0] == '\0') return Fail("%s", what);
  return Fail("%s: GDAL: %s", what, message);
}

GDALDatasetH OpenLocalRaster(const char* path) {
  EnsureGdal();
  if (!CheckReferencesBeforeOpen(path)) return nullptr;
  CPLErrorReset();
  GDALDatasetH dataset = GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, LocalDrivers(), nullptr, nullptr);
  if (dataset == nullptr) {
    FailFromGdal("not an image in a raster format that GDAL reads");
    return nullptr;
  }
  if (!CheckFileList(dataset)) {
    GDALClose(dataset);
    return nullptr;
  }
  return dataset;
}

}  // namespace vemo::component
