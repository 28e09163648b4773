#include "png_bytes.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace vemo_host {

std::string EncodePng(const uint8_t* top, int width, int height, std::ptrdiff_t stride) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGR;
  // libpng counts the stride in components (bytes here) and wants the first row written: with
  // a negative stride that is the lowest in memory, so it is handed the bottom row's address.
  const auto components = static_cast<png_int_32>(stride);
  const uint8_t* first = stride < 0 ? top + (height - 1) * stride : top;
  png_alloc_size_t size = 0;
  std::string out;
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, first, components, nullptr) != 0;
  if (ok) {
    out.resize(size);
    ok = png_image_write_to_memory(&image, out.data(), &size, 0, first, components, nullptr) != 0;
    out.resize(size);
  }
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) throw std::runtime_error("PNG encoder: " + message);
  return out;
}

}  // namespace vemo_host
