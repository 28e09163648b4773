// Writing a rendered bitmap to disk as PNG (libpng) or BMP (24-bit, bottom-up, as the DIB).
#pragma once

#include "host.h"

#include <filesystem>

namespace vemo_cli {

enum class ImageFormat { Png, Bmp };

// The format named by the path's extension (.png or .bmp, any case); UsageError otherwise.
ImageFormat FormatOf(const std::filesystem::path& path);

// Writes the top-left width x height pixels of the bitmap to `path`; RunError on failure.
void WriteImage(const vemo_host::Bitmap& bitmap, int width, int height, ImageFormat format,
                const std::filesystem::path& path);

}  // namespace vemo_cli
