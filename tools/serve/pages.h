// The text documents: the listing, the viewer page, the Deep Zoom descriptor and IIIF info.json.
#pragma once

#include "image_set.h"
#include "tile_pyramid.h"

#include <string>
#include <string_view>

namespace vemo_serve {

// `text` with every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded: a name as one path segment.
std::string EncodePathSegment(std::string_view text);
// `text` safe inside HTML text and quoted attributes.
std::string EscapeHtml(std::string_view text);

std::string ListingPage(const ImageSet& images);

// `text` as a JavaScript string literal, safe inside a script element.
std::string JsString(std::string_view text);

// A page showing an image with OpenSeadragon, loaded from `scriptUrl`; `tileSource` is a
// JavaScript expression (a descriptor's URL as JsString, or a tile source object). When
// `haveScript` is false the page says the viewer was not built in.
std::string ViewerPage(std::string_view title, std::string_view scriptUrl, std::string_view tileSource,
                       bool haveScript);

std::string DeepZoomDescriptor(Size image, const DeepZoomGrid& grid, std::string_view format);

// `id` is the image's IIIF base URI.
std::string IiifInfo(std::string_view id, Size image, int tileSize);

}  // namespace vemo_serve
