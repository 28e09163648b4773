// Host-side helpers around the library's eight exports: the pieces that every program using the
// library repeats (COM on the thread, the reader handle's life, UTF-16 paths, DIB access).
#pragma once

#include <VemoWrapper.h>

#include <cstdint>
#include <string>

namespace vemo_host {

// Initialises COM (multithreaded) on the calling thread for the life of the object.
class ComSession {
 public:
  ComSession();
  ~ComSession();
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  bool ok() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

// The magnification of a zoom level: 2^level up to level 0, 2^(level-1) from level 1.
double MagnificationOfLevel(int level);

// The size of the bitmap that GetBitmap returns for a width x height rectangle at a level:
// the scaled size truncated, and the DIB width (the next multiple of 4 strictly above).
struct BitmapSize {
  int64_t scaledWidth;
  int64_t scaledHeight;
  int64_t dibWidth;
};
BitmapSize BitmapSizeAt(int width, int height, int level);

// Owns one reader handle.
class Reader {
 public:
  Reader();
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool valid() const { return handle_ != nullptr; }
  ReaderHandle handle() const { return handle_; }
  // Opens a UTF-8 path through LoadFile.
  bool Load(const std::string& path);
  int width() const { return GetWidth(handle_); }
  int height() const { return GetHeight(handle_); }

 private:
  ReaderHandle handle_;
};

// Owns one bitmap from GetBitmap and reads its pixels.
class Bitmap {
 public:
  explicit Bitmap(HBITMAP bitmap);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  // False for a null bitmap or one that is not a 24-bit bottom-up DIB section.
  bool valid() const { return bits_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int64_t stride() const { return stride_; }
  // Row r of the picture, counted from the top, as BGR bytes.
  const uint8_t* Row(int r) const { return bits_ + (static_cast<int64_t>(height_) - 1 - r) * stride_; }
  // The first row in memory: the bottom of the picture.
  const uint8_t* bits() const { return bits_; }

 private:
  HBITMAP bitmap_;
  const uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int64_t stride_ = 0;
};

// Whether the decoding component's opener can be created here; the failure code otherwise.
HRESULT ProbeComponent();

// A UTF-8 path as the component's own calls (IImageOpener::Open, IImageCatalog) take it: the
// ANSI code page's bytes, as LoadFile hands it on. The same bytes on Linux, whose code page is
// UTF-8; on Windows the path converted, or "" when that code page cannot hold it exactly.
std::string ComponentPath(const std::string& utf8);

// Interface `iid` of a new opener of the decoding component, holding one reference, or null.
void* QueryComponent(const IID& iid);

}  // namespace vemo_host
