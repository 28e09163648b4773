#include "gdal_session.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace vemo::component {
namespace {

// Formats read from local files only; no driver here reaches the network or follows
// references to other data sets.
const char* const kLocalDrivers[] = {"GTiff", "JP2OpenJPEG", "PNG", "JPEG", "GIF", "BIGGIF",
                                     "BMP",   "WEBP",        "PNM", "HFA",  nullptr};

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
    // needs to hold strips that several cells share (in MiB).
    SetDefaultOption("GDAL_CACHEMAX", "64");
    GDALAllRegister();
  });
}

QuietGdalErrors::QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
QuietGdalErrors::~QuietGdalErrors() {
  CPLPopErrorHandler();
  CPLErrorReset();
}

bool IsReadableLocalFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

GDALDatasetH OpenLocalRaster(const char* path) {
  EnsureGdal();
  return GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, kLocalDrivers, nullptr, nullptr);
}

}  // namespace vemo::component
