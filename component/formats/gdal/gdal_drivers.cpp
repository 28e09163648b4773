#include "formats/gdal/gdal_drivers.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace vemo::component {
namespace {

// Drivers whose metadata do not show that they reach beyond local files: web services read
// from a local description file or a URL (WMS, WCS, OGCAPI, HTTP), catalogues whose items or
// tiles are mostly URLs (STACTA, STACIT, KML super-overlays), a database connection
// (PostGISRaster), and wrappers of a name that GDAL opens again with any driver (DERIVED) or of
// memory addresses (MEM). Drivers with a connection prefix (WMTS:, EEDAI:, DAAS:, PLMOSAIC:,
// PLSCENES:, NGW:) are refused by their metadata.
struct Refused {
  const char* driver;
  const char* reason;
};
constexpr Refused kRefused[] = {
    {"WMS", "a web map service: its data come from the network"},
    {"WCS", "a web coverage service: its data come from the network"},
    {"OGCAPI", "an OGC API service: its data come from the network"},
    {"HTTP", "it fetches URLs"},
    {"STACTA", "a catalogue whose tiles are mostly URLs"},
    {"STACIT", "a catalogue whose items are mostly URLs"},
    {"KMLSUPEROVERLAY", "a KML overlay whose tiles may be URLs"},
    {"PostGISRaster", "a database connection"},
    {"DERIVED", "it opens another name with any driver"},
    {"MEM", "it reads memory addresses, not files"},
};

const char* ListedReason(const char* name) {
  for (const Refused& r : kRefused) {
    if (std::strcmp(r.driver, name) == 0) return r.reason;
  }
  return nullptr;
}

struct Allowed {
  std::vector<const char*> names;  // null-terminated; GDAL owns the strings
};

const Allowed& AllowedDrivers() {
  static Allowed allowed;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
      GDALDriverH driver = GDALGetDriver(i);
      if (RefusedDriverReason(driver) == nullptr) allowed.names.push_back(GDALGetDriverShortName(driver));
    }
    allowed.names.push_back(nullptr);
  });
  return allowed;
}

}  // namespace

const char* RefusedDriverReason(GDALDriverH driver) {
  if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) return "it reads no rasters";
  if (GDALGetMetadataItem(driver, GDAL_DCAP_OPEN, nullptr) == nullptr) return "it only writes";
  if (GDALGetMetadataItem(driver, GDAL_DMD_CONNECTION_PREFIX, nullptr) != nullptr) {
    return "it connects to a service: its data come from the network";
  }
  return ListedReason(GDALGetDriverShortName(driver));
}

const char* const* LocalDrivers() { return AllowedDrivers().names.data(); }

std::string LocalDriverList() {
  std::string list;
  for (const char* const* name = LocalDrivers(); *name != nullptr; ++name) {
    const char* longName = GDALGetDriverLongName(GDALGetDriverByName(*name));
    list += std::string(*name) + "\t" + (longName != nullptr ? longName : "") + "\n";
  }
  return list;
}

}  // namespace vemo::component
