// The encoders behind WriteImage (image_write.h) that live in files of their own, one library each.
#pragma once

#include "picture.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vemo_cli {

// Baseline JPEG at `quality` (1 to 100), 4:2:0 chroma, to an open file; RunError on failure.
void WriteJpeg(const PictureView& picture, int quality, std::FILE* file, const std::string& name);

// A TIFF of one RGB image in uncompressed strips, at `path`; RunError on failure.
void WriteTiff(const PictureView& picture, const std::filesystem::path& path);

}  // namespace vemo_cli
