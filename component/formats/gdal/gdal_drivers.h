// Which of GDAL's raster drivers the component opens files with: every one that reads local
// files, none that reaches the network or wraps names it cannot check.
#pragma once

#include <gdal.h>

#include <string>

namespace vemo::component {

// The drivers allowed, as the null-terminated list GDALOpenEx takes; GDAL must be registered.
const char* const* LocalDrivers();

// Null when the component opens files with `driver`; otherwise why not, in a few words.
const char* RefusedDriverReason(GDALDriverH driver);

// One line per allowed driver, "short name<TAB>long name", in GDAL's order.
std::string LocalDriverList();

}  // namespace vemo::component
