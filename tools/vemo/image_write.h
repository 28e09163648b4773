// Writing a rendered picture as PNG (libpng), JPEG (TurboJPEG), TIFF (libtiff, RGB strips) or
// BMP (24-bit, bottom-up).
#pragma once

#include "picture.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vemo_cli {

enum class ImageFormat { Png, Jpeg, Tiff, Bmp };

// The format named by the path's extension (.png, .jpg or .jpeg, .tif or .tiff, .bmp; any
// case); UsageError otherwise.
ImageFormat FormatOf(const std::filesystem::path& path);

// "png", "jpeg", "tiff" or "bmp".
const char* FormatName(ImageFormat format);

inline constexpr int kDefaultJpegQuality = 90;

// Writes the picture to `path`; `quality` (1 to 100) is for JPEG. RunError on failure.
void WriteImage(const PictureView& picture, ImageFormat format, int quality, const std::filesystem::path& path);

// Writes the picture as PNG to an open stream (stdout); `name` says which in messages.
void WritePng(const PictureView& picture, std::FILE* file, const std::string& name);

}  // namespace vemo_cli
