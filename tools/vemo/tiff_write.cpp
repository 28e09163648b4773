#include "image_encoders.h"

#include "args.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace vemo_cli {

namespace {

// libtiff's messages about this file, the last one kept for the error thrown.
extern "C" int KeepMessage(TIFF*, void* last, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  *static_cast<std::string*>(last) = std::string(module != nullptr ? module : "libtiff") + ": " + text;
  return 1;  // handled: nothing on the process-wide handler
}

}  // namespace

void WriteTiff(const PictureView& picture, const std::filesystem::path& path) {
  std::string last = "libtiff failed";
  const auto fail = [&] { return RunError("cannot write " + path.string() + ": " + last); };
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
  if (!options) throw fail();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepMessage, &last);
  const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpenExt(path.string().c_str(), "w", options.get()),
                                                    TIFFClose);
  if (!tiff) throw fail();
  // Strips of about 64 KiB, the size TIFF readers expect.
  const uint32_t rowBytes = static_cast<uint32_t>(picture.width) * 3;
  const uint32_t rowsPerStrip = std::max<uint32_t>(1, 65536 / rowBytes);
  TIFF* t = tiff.get();
  if (TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width)) != 1 ||
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height)) != 1 ||
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) != 1 || TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) != 1 ||
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) != 1 ||
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != 1 ||
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != 1 ||
      TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != 1 ||
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) != 1) {
    throw fail();
  }
  std::vector<uint8_t> rgb(rowBytes);
  for (int r = 0; r < picture.height; ++r) {
    const uint8_t* bgr = picture.Row(r);
    for (uint32_t i = 0; i < rowBytes; i += 3) {
      rgb[i] = bgr[i + 2];
      rgb[i + 1] = bgr[i + 1];
      rgb[i + 2] = bgr[i];
    }
    if (TIFFWriteScanline(t, rgb.data(), static_cast<uint32_t>(r), 0) != 1) throw fail();
  }
  if (TIFFFlush(t) != 1) throw fail();
}

}  // namespace vemo_cli
