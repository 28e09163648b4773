// Every other local raster format, read through GDAL: TIFF in strips or with external overviews,
// PNG, JPEG, GIF, BMP, WebP, ..., and JPEG 2000 that OpenJPEG does not decode as is.
#pragma once

#include "core/format.h"

namespace vemo::component {

// Takes a GDAL backend an earlier entry left in the context, or opens the file itself. Samples
// of up to 16 unsigned bits go through the tile cache, unless 16-bit ones have a mask or alpha;
// others are read straight from GDAL. Palettes, alpha and masks: gdal_colours.h.
extern const FormatEntry kGdalFormat;

}  // namespace vemo::component
