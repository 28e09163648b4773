#include "jpeg_size.h"

#include <turbojpeg.h>

PictureSize SizeOfPicture(const std::string& bytes) {
  PictureSize size;
  if (bytes.size() >= 24 && bytes.compare(1, 3, "PNG") == 0) {
    const auto be32 = [&bytes](size_t at) {
      return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                              (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
  }
  tjhandle tj = tjInitDecompress();
  int subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &size.width,
                          &size.height, &subsampling, &colourspace) != 0) {
    size = {};
  }
  tjDestroy(tj);
  return size;
}
