// How a raster that GDAL reads is shown: the palette its indices go through, the depth its
// samples are scaled up from, the band that holds alpha and the masks that mark pixels holding no
// data; and the read of a window that applies them (see WindowRead::shown).
#pragma once

#include "core/raster_backend.h"

#include <gdal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vemo::component {

struct GdalColours {
  // RGBA of each index of a palette image, padded with transparent black; empty when the file's
  // bands are shown as they are.
  std::vector<std::array<uint8_t, 4>> palette;
  // Bands a palette is shown as: 1 for a grey one, 3 for RGB, 4 when some entry is not opaque.
  int32_t paletteBands = 0;
  // Byte samples of this many bits (1 to 7, GDAL's NBITS), scaled to 0..255; 0 when not.
  int32_t lowBits = 0;
  int32_t alphaBand = -1;  // the file's alpha band (0-based), or -1
  bool masked = false;     // some band has a nodata value or a mask
};

// How the dataset's bands are shown; false, with the reason, when its palette cannot be.
bool DescribeColours(GDALDatasetH dataset, GdalColours* colours);

// The bands as described: a palette's 1, 3 or 4, otherwise the file's.
int32_t ShownBandCount(const GdalColours& colours, int32_t fileBands);

// Reads a window of the file's own bands (read.bands in file band numbers, 0-based) into its
// buffer, or the masks of those bands as bytes (0 where a pixel holds no data) when `masks`.
using GdalBandReader = std::function<bool(const WindowRead& read, bool masks)>;

// Reads `read`, whose bands are the shown ones of an image described by `info`, through
// `reader`: a palette's indices are read nearest (an average of indices means nothing) and
// expanded, low depths scaled, and masks and alpha applied as WindowRead::shown says.
bool ReadShown(const GdalColours& colours, const RasterInfo& info, const WindowRead& read,
               const GdalBandReader& reader);

}  // namespace vemo::component
