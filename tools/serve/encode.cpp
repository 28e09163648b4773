#include "encode.h"

#include "png_bytes.h"

#include <turbojpeg.h>

#include <climits>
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

// Room for an encoder's output, from tjAlloc.
struct TjBuffer {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  TjBuffer() = default;
  TjBuffer(const TjBuffer&) = delete;
  TjBuffer& operator=(const TjBuffer&) = delete;
  ~TjBuffer() { tjFree(bytes); }

  // At least `needed` bytes.
  void Reserve(unsigned long needed) {
    if (size >= needed) return;
    tjFree(bytes);
    bytes = tjAlloc(static_cast<int>(needed));
    size = bytes == nullptr ? 0 : needed;
    if (bytes == nullptr) throw std::runtime_error("JPEG encoder: out of memory");
  }
};

// Output buffers up to this size are kept by their thread from tile to tile (a 256-pixel tile
// needs 194 KiB); left to itself the encoder starts at 4 KiB and doubles, a malloc and a copy
// each time. Larger ones are the call's own, so 128 connection threads keep at most 128 MiB.
constexpr unsigned long kKeptOutputBytes = 1 << 20;

// The first row in memory: a bottom-up view starts at its last row.
const uint8_t* LowestRow(const PixelView& pixels) {
  return pixels.pitch < 0 ? pixels.Row(pixels.height - 1) : pixels.top;
}

}  // namespace

std::string EncodeJpeg(const PixelView& pixels, int quality) {
  tjhandle tj = ThreadCompressor();
  const bool bottomUp = pixels.pitch < 0;
  // tjBufSize is the largest a JPEG of this size can be, so the encoder never needs more.
  const unsigned long needed = tjBufSize(pixels.width, pixels.height, TJSAMP_420);
  if (needed == static_cast<unsigned long>(-1) || needed > INT_MAX) {
    throw std::runtime_error("JPEG encoder: the image is too large");
  }
  thread_local TjBuffer kept;
  TjBuffer own;
  TjBuffer& buffer = needed <= kKeptOutputBytes ? kept : own;
  buffer.Reserve(needed);
  unsigned char* jpeg = buffer.bytes;
  unsigned long size = buffer.size;
  if (tjCompress2(tj, LowestRow(pixels), pixels.width, static_cast<int>(bottomUp ? -pixels.pitch : pixels.pitch),
                  pixels.height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality,
                  TJFLAG_NOREALLOC | (bottomUp ? TJFLAG_BOTTOMUP : 0)) != 0) {
    throw std::runtime_error(std::string("JPEG encoder: ") + tjGetErrorStr2(tj));
  }
  return std::string(reinterpret_cast<const char*>(jpeg), size);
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
