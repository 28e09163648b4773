// JPEG 2000 files of one test pattern written with GDAL's OpenJPEG driver at test time.
#pragma once

#include <gdal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vemo::jp2::test {

// The pattern's value at a pixel of a band, before it is fitted to a sample type.
int32_t PatternValue(int32_t x, int32_t y, int32_t band);

struct GdalJp2Layout {
  int32_t width, height, bands;
  GDALDataType type;
  int32_t block;   // tile side; 0: one tile
};

// Writes `path` (.j2k: a bare codestream, else .jp2): the pattern times 17, masked to the type's
// range, in 5 resolutions, with GDAL's creation `options` besides; false when GDAL does not
// write it.
bool WriteGdalJp2(const std::string& path, const GdalJp2Layout& layout, const std::vector<std::string>& options);

}  // namespace vemo::jp2::test
