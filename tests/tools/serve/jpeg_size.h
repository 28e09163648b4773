// The pixel size of a JPEG or PNG held in memory, read from its header.
#pragma once

#include <string>

struct PictureSize {
  int width = 0;
  int height = 0;
};

// 0 x 0 when the bytes are neither.
PictureSize SizeOfPicture(const std::string& bytes);
