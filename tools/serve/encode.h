// Tiles as files: JPEG through libjpeg-turbo's TurboJPEG API, PNG through libpng, in memory.
#pragma once

#include "iiif.h"
#include "pixels.h"

#include <string>

namespace vemo_serve {

// The encoded bytes; std::runtime_error with the encoder's message on failure.
std::string EncodeJpeg(const PixelView& pixels, int quality);
std::string EncodePng(const PixelView& pixels);
std::string Encode(const PixelView& pixels, TileFormat format, int quality);

// "image/jpeg" or "image/png"; "jpg" or "png".
const char* MimeType(TileFormat format);
const char* Extension(TileFormat format);

}  // namespace vemo_serve
