// The lines `vemo info` prints from GDAL's facts (info_facts.h), in gdalinfo's order and words:
// driver; then coordinate system, origin and pixel size, image structure, and the bands.
#pragma once

#include "info_facts.h"

#include <optional>
#include <string>

namespace vemo_cli {

// "driver:" with GDAL's driver and the component's backend (the format that opened the file).
void PrintDriverLine(const std::optional<FileFacts>& facts, const std::string& backend);

// CRS, origin, pixel size, compression, interleave, layout, type, colour interp, nodata,
// colour table and ICC profile, one line each; one line saying so when GDAL cannot open it.
void PrintFileFacts(const std::optional<FileFacts>& facts);

}  // namespace vemo_cli
