// Tiled TIFF whose levels are all in the file, read straight through libtiff past GDAL's block
// cache. GDAL checks the file first (its levels, internal and external, and that some block of
// each reads: see OpenGdalBackend), so this entry uses the GDAL backend to describe the file.
#pragma once

#include "core/format.h"

namespace vemo::component {

// Declines files that are not TIFF, and TIFF that libtiff should not decode alone (strips,
// external overviews, palettes, separate planes, ...), leaving the GDAL backend it opened in the
// context for the GDAL entry.
extern const FormatEntry kTiffFormat;

}  // namespace vemo::component
