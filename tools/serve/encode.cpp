#include "encode.h"

#include "png_bytes.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace vemo_serve {

namespace {

struct TjFree {
  void operator()(void* p) const { tjDestroy(p); }
};

// One compressor per thread: a handle is not to be shared, and making one per tile costs.
tjhandle ThreadCompressor() {
  thread_local std::unique_ptr<void, TjFree> handle(tjInitCompress());
  if (!handle) throw std::runtime_error(std::string("JPEG encoder: ") + tjGetErrorStr2(nullptr));
  return handle.get();
}

// The first row in memory: a bottom-up view starts at its last row.
const uint8_t* LowestRow(const PixelView& pixels) {
  return pixels.pitch < 0 ? pixels.Row(pixels.height - 1) : pixels.top;
}

}  // namespace

std::string EncodeJpeg(const PixelView& pixels, int quality) {
  tjhandle tj = ThreadCompressor();
  const bool bottomUp = pixels.pitch < 0;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, LowestRow(pixels), pixels.width, static_cast<int>(bottomUp ? -pixels.pitch : pixels.pitch),
                  pixels.height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality, bottomUp ? TJFLAG_BOTTOMUP : 0) != 0) {
    const std::string reason = tjGetErrorStr2(tj);
    tjFree(jpeg);
    throw std::runtime_error("JPEG encoder: " + reason);
  }
  std::string out(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return out;
}

std::string EncodePng(const PixelView& pixels) {
  return vemo_host::EncodePng(pixels.top, pixels.width, pixels.height, pixels.pitch);
}

std::string Encode(const PixelView& pixels, TileFormat format, int quality) {
  return format == TileFormat::Jpeg ? EncodeJpeg(pixels, quality) : EncodePng(pixels);
}

const char* MimeType(TileFormat format) { return format == TileFormat::Jpeg ? "image/jpeg" : "image/png"; }

const char* Extension(TileFormat format) { return format == TileFormat::Jpeg ? "jpg" : "png"; }

}  // namespace vemo_serve
