#include "info_json.h"

#include "json_text.h"

#include <algorithm>

namespace vemo_cli {

namespace {

std::string Size(int width, int height) {
  return json::Object().Add("width", json::Number(width)).Add("height", json::Number(height)).Text();
}

std::string OrNull(const std::string& text) { return text.empty() ? std::string(json::kNull) : json::String(text); }

std::string Component(const InfoReport& r) {
  const ImageDescription& d = r.description;
  std::vector<std::string> flags, tried;
  for (const std::string& name : FlagNames(d.flags)) flags.push_back(json::String(name));
  for (const FormatTried& t : r.formatsTried) {
    tried.push_back(json::Object()
                        .Add("format", json::String(t.format))
                        .Add("result", json::String(t.opened ? "opened" : "declined"))
                        .Add("reason", OrNull(t.reason))
                        .Text());
  }
  return json::Object()
      .Add("backend", OrNull(Backend(r.formatsTried)))
      .Add("size", Size(d.width, d.height))
      .Add("bands", json::Number(d.bandCount))
      .Add("bits_per_sample", json::Number(d.bitsPerSample))
      .Add("colour_model",
           json::Object().Add("code", json::Number(d.colourModel)).Add("name", json::String(ColourModelName(d))).Text())
      .Add("magnification", json::Object()
                                .Add("min", json::Number(d.minMagnification))
                                .Add("max", json::Number(d.maxMagnification))
                                .Text())
      .Add("flags", json::Object().Add("value", json::Number(static_cast<int64_t>(d.flags))).Add("names", json::Array(flags)).Text())
      .Add("formats_tried", json::Array(tried))
      .Add("display_range", OrNull(r.displayRange))
      .Text();
}

// The pages or subdatasets, each by the name that opens it.
std::string Subimages(const std::string& lines) {
  std::vector<std::string> items;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    const size_t tab = std::min(line.find('\t'), line.size());
    items.push_back(json::Object()
                        .Add("name", json::String(line.substr(0, tab)))
                        .Add("description", json::String(tab < line.size() ? line.substr(tab + 1) : ""))
                        .Text());
  }
  return json::Array(items);
}

std::string Band(const BandFacts& b, int index) {
  return json::Object()
      .Add("band", json::Number(index))
      .Add("type", json::String(b.type))
      .Add("colour_interp", json::String(b.colourInterp))
      .Add("nodata", b.nodata ? json::Number(*b.nodata) : std::string(json::kNull))
      .Add("colour_table_entries", json::Number(b.colourTableEntries))
      .Text();
}

std::string Gdal(const FileFacts& f) {
  std::vector<std::string> bands;
  for (size_t i = 0; i < f.bands.size(); ++i) bands.push_back(Band(f.bands[i], static_cast<int>(i) + 1));
  std::string crs(json::kNull);
  if (!f.crsName.empty()) {
    crs = json::Object()
              .Add("name", json::String(f.crsName))
              .Add("authority", OrNull(f.crsAuthority))
              .Add("wkt", json::String(f.crsWkt))
              .Text();
  }
  std::string transform(json::kNull), pixelSize(json::kNull);
  if (f.geoTransform) {
    std::vector<std::string> values;
    for (const double v : *f.geoTransform) values.push_back(json::Number(v));
    transform = json::Array(values);
    pixelSize = json::Array({json::Number((*f.geoTransform)[1]), json::Number((*f.geoTransform)[5])});
  }
  std::string layout(json::kNull);
  if (f.blockWidth > 0) {
    layout = json::Object()
                 .Add("kind", json::String(f.tiled ? "tiles" : "strips"))
                 .Add("block", Size(f.blockWidth, f.blockHeight))
                 .Text();
  }
  return json::Object()
      .Add("driver", json::String(f.driver))
      .Add("driver_long_name", json::String(f.driverLongName))
      .Add("size", Size(f.width, f.height))
      .Add("crs", crs)
      .Add("geotransform", transform)
      .Add("pixel_size", pixelSize)
      .Add("compression", OrNull(f.compression))
      .Add("interleave", OrNull(f.interleave))
      .Add("layout", layout)
      .Add("bands", json::Array(bands))
      .Add("icc_profile", json::Bool(f.iccProfile))
      .Text();
}

}  // namespace

std::string InfoJson(const InfoReport& r) {
  std::vector<std::string> levels;
  for (const auto& [width, height] : r.levels) levels.push_back(Size(width, height));
  return json::Object()
      .Add("file", json::String(r.file))
      .Add("component", Component(r))
      .Add("gdal", r.facts ? Gdal(*r.facts) : std::string(json::kNull))
      .Add("levels", json::Array(levels))
      .Add("subdatasets", Subimages(r.subimages))
      .Text();
}

}  // namespace vemo_cli
