#include "formats/tiff/jpeg_tile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace vemo::component {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg's failures end the decode here; its warnings go nowhere, as libtiff's do.
[[noreturn]] void ErrorExit(j_common_ptr codec) { std::longjmp(reinterpret_cast<ErrorManager*>(codec->err)->jump, 1); }
void NoOutput(j_common_ptr) {}

// The compressed bytes of a tile larger than this are left to libtiff.
constexpr uint64_t kLargestRawTile = uint64_t{64} << 20;

}  // namespace

struct JpegTileDecoder::State {
  jpeg_decompress_struct codec{};
  ErrorManager error{};
  std::vector<unsigned char> raw;  // the tile's compressed bytes, kept from tile to tile
};

JpegTileDecoder::JpegTileDecoder() : state_(std::make_unique<State>()) {
  state_->codec.err = jpeg_std_error(&state_->error.base);
  state_->error.base.error_exit = ErrorExit;
  state_->error.base.output_message = NoOutput;
  jpeg_create_decompress(&state_->codec);
}

JpegTileDecoder::~JpegTileDecoder() { jpeg_destroy_decompress(&state_->codec); }

namespace {

// The decode between setjmp and the last call into libjpeg: nothing here has a destructor, so a
// failure's longjmp skips none. The codec is left ready for the next tile either way.
bool DecodeRows(jpeg_decompress_struct* codec, ErrorManager* error, const unsigned char* tables, uint32_t tableBytes,
                const unsigned char* raw, unsigned long rawBytes, uint32_t width, uint32_t height, uint16_t hSampling,
                uint16_t vSampling, bool bgr, std::byte* out, std::ptrdiff_t rowBytes) {
  if (setjmp(error->jump) != 0) {
    jpeg_abort_decompress(codec);
    return false;
  }
  // The directory's tables, loaded again for every tile, so that what a tile's own stream
  // redefined never carries over to the next.
  if (tables != nullptr && tableBytes > 0) {
    jpeg_mem_src(codec, tables, tableBytes);
    if (jpeg_read_header(codec, FALSE) != JPEG_HEADER_TABLES_ONLY) {
      jpeg_abort_decompress(codec);
      return false;
    }
  }
  jpeg_mem_src(codec, raw, rawBytes);
  if (jpeg_read_header(codec, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(codec);
    return false;
  }
  const jpeg_component_info* c = codec->comp_info;
  if (codec->image_width != width || codec->image_height != height || codec->num_components != 3 ||
      codec->data_precision != 8 || codec->progressive_mode || c[0].h_samp_factor != hSampling ||
      c[0].v_samp_factor != vSampling || c[1].h_samp_factor != 1 || c[1].v_samp_factor != 1 ||
      c[2].h_samp_factor != 1 || c[2].v_samp_factor != 1) {
    jpeg_abort_decompress(codec);
    return false;
  }
  // As libtiff sets them for a YCbCr directory read as RGB.
  codec->jpeg_color_space = JCS_YCbCr;
  codec->out_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_start_decompress(codec);
  JSAMPROW rows[16];
  while (codec->output_scanline < codec->output_height) {
    const JDIMENSION first = codec->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, codec->output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(out + (first + i) * rowBytes);
    jpeg_read_scanlines(codec, rows, count);
  }
  jpeg_finish_decompress(codec);
  return true;
}

}  // namespace

bool JpegTileDecoder::Decode(TIFF* tiff, uint32_t index, int32_t width, int32_t height, bool bgr, std::byte* out,
                             std::ptrdiff_t rowBytes) {
  uint32_t tableBytes = 0;
  void* tables = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tableBytes, &tables) != 1) tables = nullptr;
  uint16_t hSampling = 2, vSampling = 2;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &hSampling, &vSampling);
  const uint64_t rawBytes = TIFFGetStrileByteCount(tiff, index);
  if (rawBytes == 0 || rawBytes > kLargestRawTile) return false;
  try {
    state_->raw.resize(static_cast<size_t>(rawBytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (TIFFReadRawTile(tiff, index, state_->raw.data(), static_cast<tmsize_t>(rawBytes)) !=
      static_cast<tmsize_t>(rawBytes)) {
    return false;
  }
  return DecodeRows(&state_->codec, &state_->error, static_cast<const unsigned char*>(tables), tableBytes,
                    state_->raw.data(), static_cast<unsigned long>(rawBytes), static_cast<uint32_t>(width),
                    static_cast<uint32_t>(height), hSampling, vSampling, bgr, out, rowBytes);
}

}  // namespace vemo::component
