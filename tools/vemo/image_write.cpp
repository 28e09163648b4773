#include "image_write.h"

#include "png_bytes.h"

#include "args.h"
#include "image_encoders.h"
#include "output_file.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vemo_cli {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::filesystem::path& path) {
#ifdef _WIN32
  File file(_wfopen(path.c_str(), L"wb"));  // the narrow name would be read in the ANSI code page
#else
  File file(std::fopen(path.string().c_str(), "wb"));
#endif
  if (!file) throw RunError("cannot create " + PathText(path) + ": " + std::strerror(errno));
  return file;
}

void Close(File file, const std::filesystem::path& path) {
  const bool failed = std::ferror(file.get()) != 0;
  if (std::fclose(file.release()) != 0 || failed) throw RunError("cannot write " + PathText(path));
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void WriteBmp(const PictureView& picture, std::FILE* file, const std::string& name) {
  const int width = picture.width, height = picture.height;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(height);
  constexpr uint32_t kHeaders = 14 + 40;
  if (pixelBytes + kHeaders > 0xFFFFFFFFu) throw RunError("cannot write " + name + ": the picture is too large for a BMP file; write a PNG");
  std::vector<uint8_t> header;
  header.push_back('B');
  header.push_back('M');
  PutLe(header, static_cast<uint32_t>(pixelBytes + kHeaders), 4);  // file size
  PutLe(header, 0, 4);                                              // reserved
  PutLe(header, kHeaders, 4);                                       // offset of the pixels
  PutLe(header, 40, 4);                                             // BITMAPINFOHEADER
  PutLe(header, static_cast<uint32_t>(width), 4);
  PutLe(header, static_cast<uint32_t>(height), 4);  // positive: bottom-up, like the DIB
  PutLe(header, 1, 2);                              // planes
  PutLe(header, 24, 2);                             // bits per pixel
  PutLe(header, 0, 4);                              // BI_RGB
  PutLe(header, static_cast<uint32_t>(pixelBytes), 4);
  PutLe(header, 2835, 4);  // 72 dpi
  PutLe(header, 2835, 4);
  PutLe(header, 0, 4);
  PutLe(header, 0, 4);

  std::fwrite(header.data(), 1, header.size(), file);
  // Rows go out bottom first, each padded to 4 bytes.
  std::vector<uint8_t> row(rowBytes, 0);
  for (int r = height - 1; r >= 0; --r) {
    std::copy_n(picture.Row(r), static_cast<size_t>(width) * 3, row.begin());
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) break;
  }
}

}  // namespace

void WritePng(const PictureView& picture, std::FILE* file, const std::string& name) {
  std::string bytes;
  try {
    bytes = vemo_host::EncodePng(picture.Row(0), picture.width, picture.height,
                                 picture.bottomUp ? -picture.stride : picture.stride);
  } catch (const std::runtime_error& e) {
    throw RunError("cannot write " + name + ": " + e.what());
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) throw RunError("cannot write " + name);
}

ImageFormat FormatOf(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return ImageFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::Jpeg;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::Tiff;
  if (ext == ".bmp") return ImageFormat::Bmp;
  throw UsageError("cannot tell the output format of '" + path.string() +
                   "': use a .png, .jpg, .tif or .bmp name, or - for PNG on stdout");
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpeg";
    case ImageFormat::Tiff:
      return "tiff";
    case ImageFormat::Bmp:
      return "bmp";
  }
  return "?";
}

void WriteImage(const PictureView& picture, ImageFormat format, int quality, const std::filesystem::path& path) {
  if (picture.width < 1 || picture.height < 1) throw RunError("cannot write " + path.string() + ": an empty picture");
  if (format == ImageFormat::Tiff) return WriteTiff(picture, path);  // libtiff opens the file itself
  File file = OpenForWriting(path);
  const std::string name = path.string();
  if (format == ImageFormat::Png) {
    WritePng(picture, file.get(), name);
  } else if (format == ImageFormat::Jpeg) {
    WriteJpeg(picture, quality, file.get(), name);
  } else {
    WriteBmp(picture, file.get(), name);
  }
  Close(std::move(file), path);
}

}  // namespace vemo_cli
