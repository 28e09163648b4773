#include "iiif.h"

#include "split.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace vemo_serve {

namespace {

// A whole non-negative decimal number of at most 9 digits (no sign, no spaces).
std::optional<int64_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Region {
  int64_t x, y, width, height;
};

std::variant<Region, IiifError> ParseRegion(const std::string& text, Size image) {
  if (text == "full") return Region{0, 0, image.width, image.height};
  if (text == "square") {
    const int64_t side = std::min(image.width, image.height);
    return Region{(image.width - side) / 2, (image.height - side) / 2, side, side};
  }
  const std::vector<std::string> parts = Split(text, ',');
  std::optional<int64_t> v[4];
  if (parts.size() == 4) {
    for (int i = 0; i < 4; ++i) v[i] = ParseCount(parts[i]);
  }
  if (parts.size() != 4 || !v[0] || !v[1] || !v[2] || !v[3]) {
    return IiifError{"region must be full, square or x,y,w,h in whole pixels"};
  }
  if (*v[2] == 0 || *v[3] == 0) return IiifError{"region width and height must be above zero"};
  if (*v[0] >= image.width || *v[1] >= image.height) return IiifError{"region lies outside the image"};
  return Region{*v[0], *v[1], std::min(*v[2], image.width - *v[0]), std::min(*v[3], image.height - *v[1])};
}

int64_t Round(double v) { return static_cast<int64_t>(std::llround(v)); }

std::variant<Size, IiifError> ParseSize(const std::string& text, const Region& r) {
  if (text == "max") {
    // The region itself, brought down within the maximum area.
    const double area = static_cast<double>(r.width) * static_cast<double>(r.height);
    const double scale = std::min(1.0, std::sqrt(static_cast<double>(kIiifMaxArea) / area));
    return Size{std::max<int64_t>(1, static_cast<int64_t>(r.width * scale)),
                std::max<int64_t>(1, static_cast<int64_t>(r.height * scale))};
  }
  if (!text.empty() && text[0] == '^') return IiifError{"upscaling (^) is not supported"};
  if (text.rfind("pct:", 0) == 0) return IiifError{"percentage sizes are not supported"};
  const bool confined = !text.empty() && text[0] == '!';
  const std::vector<std::string> parts = Split(confined ? text.substr(1) : text, ',');
  if (parts.size() != 2) return IiifError{"size must be max, w, ,h !w,h or w,h"};
  const std::optional<int64_t> w = parts[0].empty() ? std::nullopt : ParseCount(parts[0]);
  const std::optional<int64_t> h = parts[1].empty() ? std::nullopt : ParseCount(parts[1]);
  if ((!parts[0].empty() && !w) || (!parts[1].empty() && !h) || (!w && !h) || (confined && (!w || !h))) {
    return IiifError{"size must be max, w, ,h !w,h or w,h in whole pixels"};
  }
  Size out{};
  if (confined) {
    const double scale = std::min(static_cast<double>(*w) / r.width, static_cast<double>(*h) / r.height);
    out = {std::min(*w, Round(r.width * scale)), std::min(*h, Round(r.height * scale))};
  } else if (w && h) {
    out = {*w, *h};
  } else if (w) {
    out = {*w, Round(static_cast<double>(r.height) * *w / r.width)};
  } else {
    out = {Round(static_cast<double>(r.width) * *h / r.height), *h};
  }
  if (out.width < 1 || out.height < 1) return IiifError{"the size leaves no pixel"};
  if (out.width > r.width || out.height > r.height) return IiifError{"the size is larger than the region (no upscaling)"};
  if (out.width * out.height > kIiifMaxArea) return IiifError{"the size is larger than the maximum area"};
  return out;
}

}  // namespace

std::variant<IiifImageRequest, IiifError> ParseIiifRequest(const std::string& region, const std::string& size,
                                                           const std::string& rotation,
                                                           const std::string& qualityFormat, Size image) {
  const auto parsedRegion = ParseRegion(region, image);
  if (const auto* error = std::get_if<IiifError>(&parsedRegion)) return *error;
  const Region r = std::get<Region>(parsedRegion);
  const auto parsedSize = ParseSize(size, r);
  if (const auto* error = std::get_if<IiifError>(&parsedSize)) return *error;
  const Size out = std::get<Size>(parsedSize);
  if (rotation != "0") return IiifError{"rotation must be 0"};
  TileFormat format;
  if (qualityFormat == "default.jpg") {
    format = TileFormat::Jpeg;
  } else if (qualityFormat == "default.png") {
    format = TileFormat::Png;
  } else {
    return IiifError{"quality and format must be default.jpg or default.png"};
  }
  return IiifImageRequest{static_cast<int>(r.x),         static_cast<int>(r.y),          static_cast<int>(r.width),
                          static_cast<int>(r.height),    static_cast<int>(out.width),    static_cast<int>(out.height),
                          format};
}

}  // namespace vemo_serve
