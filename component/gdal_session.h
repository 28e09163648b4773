// GDAL as the component uses it: registered once, silent, local files only.
#pragma once

#include <gdal.h>

namespace vemo::component {

// Registers GDAL's drivers once per process and sets the options that keep it from writing
// side files; options a host has set itself are left alone.
void EnsureGdal();

// For the life of the guard GDAL reports nothing on this thread; errors reach us only as
// return values.
class QuietGdalErrors {
 public:
  QuietGdalErrors();
  ~QuietGdalErrors();
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

// True when path names an existing regular file that this process may read. GDAL's virtual file
// systems and its driver-prefixed names are not files, so they never pass.
bool IsReadableLocalFile(const char* path);

// Opens a raster read-only with one of the drivers of local file formats, or gives null.
GDALDatasetH OpenLocalRaster(const char* path);

}  // namespace vemo::component
