// The Windows build's stand-ins for the parts of `vemo` that need GDAL, TurboJPEG or libtiff's
// writer: `info` shows no GDAL facts or stored levels, and `render` writes PNG and BMP only.
#include "args.h"
#include "image_encoders.h"
#include "info_facts.h"
#include "pyramid.h"

namespace vemo_cli {

std::optional<FileFacts> ReadFileFacts(const std::string&) { return std::nullopt; }

std::vector<std::pair<int, int>> PyramidLevels(const std::string&) { return {}; }

void WriteJpeg(const PictureView&, int, std::FILE*, const std::string& name) {
  throw RunError("cannot write " + name + ": this Windows build writes PNG and BMP only");
}

void WriteTiff(const PictureView&, const std::filesystem::path& path) {
  throw RunError("cannot write " + path.string() + ": this Windows build writes PNG and BMP only");
}

}  // namespace vemo_cli
