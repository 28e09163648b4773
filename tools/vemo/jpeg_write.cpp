#include "image_encoders.h"

#include "args.h"

#include <turbojpeg.h>

#include <memory>

namespace vemo_cli {

void WriteJpeg(const PictureView& picture, int quality, std::FILE* file, const std::string& name) {
  const std::unique_ptr<void, int (*)(tjhandle)> compressor(tjInitCompress(), tjDestroy);
  if (!compressor) throw RunError("cannot write " + name + ": " + tjGetErrorStr2(nullptr));
  // TurboJPEG reads rows top-down from the start of the buffer or, flagged, bottom-up.
  if (picture.stride > INT32_MAX) throw RunError("the picture is too wide for a JPEG file");
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(compressor.get(), picture.first, picture.width, static_cast<int>(picture.stride),
                                 picture.height, TJPF_BGR, &bytes, &size, TJSAMP_420, quality,
                                 picture.bottomUp ? TJFLAG_BOTTOMUP : 0);
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> encoded(bytes, tjFree);
  if (failed != 0) throw RunError("cannot write " + name + ": " + tjGetErrorStr2(compressor.get()));
  if (std::fwrite(encoded.get(), 1, size, file) != size) throw RunError("cannot write " + name);
}

}  // namespace vemo_cli
