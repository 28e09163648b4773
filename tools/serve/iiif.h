// IIIF Image API 3.0 at compliance level 1: the region and size of an image request, parsed and
// checked against the image. Regions: full, square, x,y,w,h (clipped to the image). Sizes: max,
// w,  ,h  !w,h  w,h; no upscaling (^), no percentages, rotation 0 only, quality default.
#pragma once

#include "tile_pyramid.h"

#include <string>
#include <variant>

namespace vemo_serve {

enum class TileFormat { Jpeg, Png };

// The largest response in pixels (advertised as maxArea): bounds what one request can allocate.
inline constexpr int64_t kIiifMaxArea = int64_t{2048} * 2048;

struct IiifImageRequest {
  int x;
  int y;
  int width;   // of the region, full-resolution pixels
  int height;
  int outWidth;
  int outHeight;
  TileFormat format;
};

// Why a request is refused (HTTP 400).
struct IiifError {
  std::string reason;
};

// The four path segments after the identifier: region, size, rotation, quality.format.
std::variant<IiifImageRequest, IiifError> ParseIiifRequest(const std::string& region, const std::string& size,
                                                           const std::string& rotation,
                                                           const std::string& qualityFormat, Size image);

}  // namespace vemo_serve
