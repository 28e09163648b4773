// A JPEG-compressed tile of a YCbCr TIFF decoded by libjpeg straight into its caller's rows, red,
// green and blue in either order. The pixels are those libtiff's JPEG codec gives in RGB (the same
// library, tables and settings: accurate integer IDCT, smooth upsampling), without libtiff's
// scanline-by-scanline pass and the copy that would put blue first for the display.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemo::component {

class JpegTileDecoder {
 public:
  JpegTileDecoder();
  ~JpegTileDecoder();
  JpegTileDecoder(const JpegTileDecoder&) = delete;
  JpegTileDecoder& operator=(const JpegTileDecoder&) = delete;

  // Tile `index` of the handle's directory, `width` x `height` pixels of 8-bit YCbCr, into rows
  // `rowBytes` apart, blue first when `bgr`. False when libjpeg failed on it or it is a tile this
  // decoder leaves to libtiff (progressive, another size, precision or sampling than the
  // directory's): the caller then decodes it through libtiff, which gives the reason.
  bool Decode(TIFF* tiff, uint32_t index, int32_t width, int32_t height, bool bgr, std::byte* out,
              std::ptrdiff_t rowBytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vemo::component
