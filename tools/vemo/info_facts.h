// What GDAL says about an image file, for `vemo info`: the facts gdalinfo prints, which the
// library's exports and the component's description do not carry.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vemo_cli {

struct BandFacts {
  std::string type;                // GDAL's data type name: Byte, UInt16, Float32, ...
  std::string colourInterp;        // GDAL's colour interpretation name: Red, Gray, Palette, ...
  std::optional<double> nodata;    // the band's nodata value, when it has one
  int colourTableEntries = 0;      // 0: no colour table
};

struct FileFacts {
  std::string driver;              // GDAL's short name: GTiff, JP2OpenJPEG, PNG, ...
  std::string driverLongName;      // GeoTIFF, ...
  int width = 0;
  int height = 0;
  std::vector<BandFacts> bands;
  std::string compression;         // the IMAGE_STRUCTURE COMPRESSION item; "" when none is stated
  std::string interleave;          // the IMAGE_STRUCTURE INTERLEAVE item: PIXEL, BAND; or ""
  int blockWidth = 0;              // the first band's block: the whole width for strips
  int blockHeight = 0;
  bool tiled = false;              // blocks narrower than the image
  std::string crsName;             // "" without a coordinate system
  std::string crsAuthority;        // "EPSG:32633" when known, else ""
  std::string crsWkt;              // WKT2 (2019), "" without a coordinate system
  std::optional<std::array<double, 6>> geoTransform;  // GDAL's affine transform, when set
  bool iccProfile = false;         // an embedded ICC colour profile
};

// The facts of `path`; nothing when GDAL cannot open it (the component may still read it).
std::optional<FileFacts> ReadFileFacts(const std::string& path);

}  // namespace vemo_cli
