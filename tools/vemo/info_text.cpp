#include "info_text.h"

#include "json_text.h"

#include <cstdio>

namespace vemo_cli {

namespace {

void Line(const char* label, const std::string& value) { std::printf("%-16s%s\n", label, value.c_str()); }

// The bands' values joined, or the one value when every band has it.
template <typename Get>
std::string PerBand(const std::vector<BandFacts>& bands, Get get) {
  std::string joined;
  bool same = true;
  for (const BandFacts& b : bands) {
    same = same && get(b) == get(bands.front());
    joined += (joined.empty() ? "" : ", ") + get(b);
  }
  return bands.empty() ? "none" : same ? get(bands.front()) : joined;
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "(" + std::string at -O3.
std::string Pair(double a, double b) {
  std::string pair(1, '(');
  return pair.append(json::Number(a)).append(", ").append(json::Number(b)).append(")");
}

}  // namespace

#ifdef _WIN32
constexpr char kNoFacts[] = "none: this Windows build has no GDAL";
constexpr char kNoDriver[] = "no GDAL in this build";
#else
constexpr char kNoFacts[] = "none: GDAL cannot open the file";
constexpr char kNoDriver[] = "not a file GDAL opens";
#endif

void PrintDriverLine(const std::optional<FileFacts>& facts, const std::string& backend) {
  const std::string gdal = facts ? facts->driver + "/" + facts->driverLongName : kNoDriver;
  Line("driver:", gdal + "; component backend: " + (backend.empty() ? "none" : backend));
}

void PrintFileFacts(const std::optional<FileFacts>& facts) {
  if (!facts) {
    Line("file facts:", kNoFacts);
    return;
  }
  const FileFacts& f = *facts;
  Line("CRS:", f.crsName.empty() ? "none"
                                 : (f.crsAuthority.empty() ? f.crsName : f.crsAuthority + " (" + f.crsName + ")"));
  if (f.geoTransform) {
    const auto& t = *f.geoTransform;
    Line("origin:", Pair(t[0], t[3]));
    Line("pixel size:", Pair(t[1], t[5]));
    if (t[2] != 0 || t[4] != 0) Line("rotation:", Pair(t[2], t[4]));
  }
  // GeoTIFF states every compression but none; other drivers may state none at all.
  Line("compression:", !f.compression.empty() ? f.compression : f.driver == "GTiff" ? "none" : "not stated by the driver");
  if (!f.interleave.empty()) Line("interleave:", f.interleave);
  if (f.blockWidth > 0) {
    Line("layout:", f.tiled ? "tiles of " + std::to_string(f.blockWidth) + " x " + std::to_string(f.blockHeight)
                            : "strips of " + std::to_string(f.blockHeight) + (f.blockHeight == 1 ? " row" : " rows"));
  }
  Line("type:", PerBand(f.bands, [](const BandFacts& b) { return b.type; }));
  Line("colour interp:", PerBand(f.bands, [](const BandFacts& b) { return b.colourInterp; }));
  Line("nodata:", PerBand(f.bands, [](const BandFacts& b) { return b.nodata ? json::Number(*b.nodata) : "none"; }));
  Line("colour table:", PerBand(f.bands, [](const BandFacts& b) {
         return b.colourTableEntries > 0 ? std::to_string(b.colourTableEntries) + " entries" : std::string("none");
       }));
  Line("ICC profile:", f.iccProfile ? "present" : "none");
}

}  // namespace vemo_cli
