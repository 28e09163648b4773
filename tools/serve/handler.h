// What the server answers to a GET, apart from the HTTP plumbing: the route from the decoded
// path, the status, the body and the caching headers. No part of a path reaches the file system;
// images are looked up by name or index in the ImageSet.
//
//   /                                        the listing            /view/<name>   the viewer page
//   /images/<name>.dzi                       Deep Zoom descriptor (the grid's tiles, jpeg)
//   /images/<name>_files/<level>/<c>_<r>.jpg  a Deep Zoom tile (.png for PNG)
//   /iiif/<name>/info.json                   IIIF Image API 3.0, level 1
//   /iiif/<name>/<region>/<size>/0/default.jpg|png
//   /static/openseadragon.min.js             the viewer script built in
//
// Statuses: 200; 304 when If-None-Match holds the ETag; 400 for a malformed request; 404 for an
// unknown path or image and a tile outside the pyramid; 500 when the view could not be decoded.
#pragma once

#include "image_set.h"

#include <string>
#include <string_view>

namespace vemo_serve {

struct Response {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string etag;       // empty: none
  bool immutable = false; // a tile or descriptor: cacheable for long
};

class Handler {
 public:
  // `grid`: the Deep Zoom tiles' size and overlap.
  Handler(const ImageSet& images, int quality, DeepZoomGrid grid = {});

  // `host` is the request's Host header, for the IIIF id; `ifNoneMatch` its If-None-Match header.
  Response Get(std::string_view path, std::string_view host, std::string_view ifNoneMatch) const;

 private:
  const ImageSet& images_;
  int quality_;
  DeepZoomGrid grid_;
  // What a response's bytes depend on besides the file and the path, for its ETag.
  std::string settings_;
};

}  // namespace vemo_serve
