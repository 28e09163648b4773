#include "handler.h"

#include "iiif.h"
#include "pages.h"
#include "render_tile.h"
#include "split.h"
#include "viewer_script.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace vemo_serve {

namespace {

Response Make(int status, std::string contentType, std::string body) {
  Response r;
  r.status = status;
  r.contentType = std::move(contentType);
  r.body = std::move(body);
  return r;
}

Response Text(int status, std::string body) { return Make(status, "text/plain; charset=utf-8", std::move(body) + "\n"); }
Response NotFound() { return Text(404, "not found"); }

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A tile number: digits only. More than 9 digits is a number past any pyramid (INT64_MAX here).
std::optional<int64_t> TileNumber(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (s.size() > 9) return INT64_MAX;
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// FNV-1a, 64 bits: an ETag from what the bytes depend on.
std::string Tag(std::string_view version, std::string_view path, std::string_view settings) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  mix(version);
  mix(path);
  mix(settings);
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

// Whether If-None-Match names the tag (a comma-separated list, weak tags compared weakly, or *).
bool Matches(std::string_view ifNoneMatch, std::string_view tag) {
  for (std::string item : Split(ifNoneMatch, ',')) {
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
    if (item.rfind("W/", 0) == 0) item = item.substr(2);
    if (item == "*" || item == tag) return true;
  }
  return false;
}

// A rendered body with its tag, or 304 when the client has it; rendering happens only if needed.
template <typename RenderFn>
Response Cached(const Image& image, std::string_view path, std::string_view settings, std::string_view ifNoneMatch,
                const char* contentType, RenderFn render) {
  Response r;
  r.etag = Tag(image.version, path, settings);
  r.immutable = true;
  if (!ifNoneMatch.empty() && Matches(ifNoneMatch, r.etag)) {
    r.status = 304;
    r.contentType.clear();
    return r;
  }
  try {
    r.body = render();
  } catch (const RenderError& e) {
    return Text(500, std::string("decode failed: ") + e.what());
  } catch (const std::runtime_error& e) {
    return Text(500, e.what());
  }
  r.contentType = contentType;
  return r;
}

}  // namespace

Handler::Handler(const ImageSet& images, int quality, DeepZoomGrid grid)
    : images_(images),
      quality_(quality),
      grid_(grid),
      settings_(std::to_string(quality) + " " + std::to_string(grid.tileSize) + " " + std::to_string(grid.overlap)) {}

Response Handler::Get(std::string_view path, std::string_view host, std::string_view ifNoneMatch) const {
  if (path == "/") return Make(200, "text/html; charset=utf-8", ListingPage(images_));
  if (path == "/static/openseadragon.min.js") {
    if (ViewerScript().empty()) return NotFound();
    Response r = Make(200, "application/javascript", std::string(ViewerScript()));
    r.immutable = true;
    return r;
  }
  const std::vector<std::string> parts = Split(path, '/');  // parts[0] is empty: the path starts with '/'
  if (parts.size() < 3 || !parts[0].empty()) return NotFound();

  if (parts[1] == "view" && parts.size() == 3) {
    const Image* image = images_.Find(parts[2]);
    if (image == nullptr) return NotFound();
    return Make(200, "text/html; charset=utf-8",
                ViewerPage(image->name, "/static/openseadragon.min.js", JsString("/images/" + EncodePathSegment(image->name) + ".dzi"),
                           !ViewerScript().empty()));
  }

  if (parts[1] == "images" && parts.size() == 3 && EndsWith(parts[2], ".dzi")) {
    const Image* image = images_.Find(parts[2].substr(0, parts[2].size() - 4));
    if (image == nullptr) return NotFound();
    Response r = Make(200, "application/xml", DeepZoomDescriptor(image->size(), grid_, "jpg"));
    r.etag = Tag(image->version, path, settings_);
    if (!ifNoneMatch.empty() && Matches(ifNoneMatch, r.etag)) {
      r.status = 304;
      r.body.clear();
    }
    return r;
  }

  if (parts[1] == "images" && parts.size() == 5 && EndsWith(parts[2], "_files")) {
    Image* image = images_.Find(parts[2].substr(0, parts[2].size() - 6));
    if (image == nullptr) return NotFound();
    const std::string& file = parts[4];
    const size_t underscore = file.find('_');
    const size_t dot = file.rfind('.');
    std::optional<TileFormat> format;
    if (dot != std::string::npos && file.substr(dot) == ".jpg") format = TileFormat::Jpeg;
    if (dot != std::string::npos && file.substr(dot) == ".png") format = TileFormat::Png;
    const std::optional<int64_t> level = TileNumber(parts[3]);
    const std::optional<int64_t> column =
        underscore == std::string::npos ? std::nullopt : TileNumber(file.substr(0, underscore));
    const std::optional<int64_t> row =
        underscore == std::string::npos || dot < underscore ? std::nullopt
                                                            : TileNumber(file.substr(underscore + 1, dot - underscore - 1));
    if (!format || !level || !column || !row) return Text(400, "a tile is <level>/<column>_<row>.jpg or .png");
    const std::optional<TileView> view =
        *level > 64 ? std::nullopt : DeepZoomTile(image->size(), grid_, static_cast<int>(*level), *column, *row);
    if (!view) return Text(404, "no such tile in the pyramid");
    return Cached(*image, path, settings_, ifNoneMatch, MimeType(*format), [&] {
      const ReaderPool::Lease lease = image->readers->Acquire();
      return RenderTile(lease.handle(), *view, *format, quality_);
    });
  }

  if (parts[1] == "iiif") {
    Image* image = images_.Find(parts[2]);
    if (image == nullptr) return NotFound();
    if (parts.size() == 4 && parts[3] == "info.json") {
      const std::string id = "http://" + std::string(host) + "/iiif/" + EncodePathSegment(image->name);
      return Make(200, "application/ld+json;profile=\"http://iiif.io/api/image/3/context.json\"",
                  IiifInfo(id, image->size(), 256));
    }
    if (parts.size() != 7) return Text(400, "an IIIF image request is <region>/<size>/<rotation>/<quality>.<format>");
    const auto parsed = ParseIiifRequest(parts[3], parts[4], parts[5], parts[6], image->size());
    if (const auto* error = std::get_if<IiifError>(&parsed)) return Text(400, error->reason);
    const IiifImageRequest request = std::get<IiifImageRequest>(parsed);
    return Cached(*image, path, settings_, ifNoneMatch, MimeType(request.format), [&] {
      const ReaderPool::Lease lease = image->readers->Acquire();
      return RenderIiif(lease.handle(), request, quality_);
    });
  }
  return NotFound();
}

}  // namespace vemo_serve
