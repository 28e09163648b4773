// GDAL as the component uses it: registered once, silent, local files only, its messages kept
// as reasons.
#pragma once

#include <gdal.h>

namespace vemo::component {

// Registers GDAL's drivers once per process and sets the options that keep it from writing
// side files; options a host has set itself are left alone, except that a VRT's Python code
// never runs.
void EnsureGdal();

// For the life of the guard GDAL reports nothing on this thread; errors reach us only as
// return values, and its first message is kept for FailFromGdal. Its codecs also decode on this
// thread alone, unless the host set GDAL_NUM_THREADS: the component's pool already spreads reads
// over the cores, and GDAL's JPEG 2000 driver would start a pool of codec threads for every
// block it reads (thousands for one view of a file of small tiles).
class QuietGdalErrors {
 public:
  QuietGdalErrors();
  ~QuietGdalErrors();
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;

 private:
  bool oneCodecThread_ = false;
};

// Opens a raster read-only with one of the drivers of local file formats (gdal_drivers.h) once
// what it refers to is known to be local (gdal_references.h), or gives null with this thread's
// reason set, from GDAL's message where GDAL failed. Call it under QuietGdalErrors.
GDALDatasetH OpenLocalRaster(const char* path);

// Sets this thread's reason to `what`, followed by GDAL's last message on this thread if it has
// one, after the first message under the guard when that differs (the likelier cause:
// "libjpeg: Premature end of JPEG file; then: libjpeg: Bogus Huffman table definition");
// returns false.
bool FailFromGdal(const char* what);

}  // namespace vemo::component
