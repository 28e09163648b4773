#include "pages.h"

#include "iiif.h"

#include <cstdio>

namespace vemo_serve {

std::string EncodePathSegment(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// `text` as a JSON string's contents.
std::string EscapeJson(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '<') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string JsString(std::string_view text) {
  std::string quoted = "\"";
  quoted += EscapeJson(text);
  quoted += '"';
  return quoted;
}

std::string ListingPage(const ImageSet& images) {
  std::string rows;
  for (size_t i = 0; i < images.images().size(); ++i) {
    const Image& image = *images.images()[i];
    const std::string name = EncodePathSegment(image.name);
    rows += "<tr><td>" + std::to_string(i) + "</td><td><a href=\"/view/" + name + "\">" + EscapeHtml(image.name) +
            "</a></td><td>" + std::to_string(image.size().width) + " x " + std::to_string(image.size().height) +
            "</td><td><a href=\"/images/" + name + ".dzi\">Deep Zoom</a></td><td><a href=\"/iiif/" + name +
            "/info.json\">IIIF</a></td></tr>\n";
  }
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>vemo serve</title></head><body>\n"
         "<h1>Images</h1>\n<table>\n<tr><th>#</th><th>name</th><th>size</th><th colspan=\"2\">tiles</th></tr>\n" +
         rows + "</table>\n</body></html>\n";
}

std::string ViewerPage(std::string_view title, std::string_view scriptUrl, std::string_view tileSource,
                       bool haveScript) {
  const std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
                           "</title>\n<style>html,body{margin:0;height:100%;background:#000;color:#ccc;"
                           "font-family:sans-serif}#viewer{width:100%;height:100%}</style></head><body>\n";
  if (!haveScript) {
    return head +
           "<p>The viewer script (openseadragon.min.js) was not built into this program: npm was not found when "
           "it was configured. Install npm and configure the build again; the tiles are there all the same.</p>\n"
           "</body></html>\n";
  }
  return head + "<div id=\"viewer\"></div>\n<script src=\"" + EscapeHtml(scriptUrl) +
         "\"></script>\n<script>\nwindow.viewer = OpenSeadragon({id: \"viewer\", tileSources: " + std::string(tileSource) +
         ", showNavigationControl: false, crossOriginPolicy: \"Anonymous\"});\n</script>\n</body></html>\n";
}

std::string DeepZoomDescriptor(Size image, const DeepZoomGrid& grid, std::string_view format) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"" +
         std::string(format) + "\" Overlap=\"" + std::to_string(grid.overlap) + "\" TileSize=\"" +
         std::to_string(grid.tileSize) + "\">\n  <Size Width=\"" + std::to_string(image.width) + "\" Height=\"" +
         std::to_string(image.height) + "\"/>\n</Image>\n";
}

std::string IiifInfo(std::string_view id, Size image, int tileSize) {
  std::string factors;
  for (int64_t f = 1;; f *= 2) {
    if (!factors.empty()) factors += ',';
    factors += std::to_string(f);
    if (image.width <= tileSize * f && image.height <= tileSize * f) break;
  }
  return "{\n  \"@context\": \"http://iiif.io/api/image/3/context.json\",\n  \"id\": \"" + EscapeJson(id) +
         "\",\n  \"type\": \"ImageService3\",\n  \"protocol\": \"http://iiif.io/api/image\",\n"
         "  \"profile\": \"level1\",\n  \"width\": " +
         std::to_string(image.width) + ",\n  \"height\": " + std::to_string(image.height) +
         ",\n  \"maxArea\": " + std::to_string(kIiifMaxArea) + ",\n  \"tiles\": [{\"width\": " +
         std::to_string(tileSize) + ", \"scaleFactors\": [" + factors +
         "]}],\n  \"extraFormats\": [\"png\"]\n}\n";
}

}  // namespace vemo_serve
