#include "open_image.h"

#include "args.h"

#include <cstdio>
#include <filesystem>

namespace vemo_cli {

void RequireFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw RunError(path + ": no such file");
  if (!std::filesystem::is_regular_file(status)) throw RunError(path + ": not a regular file");
}

void ThrowOpenFailure(const std::string& path) {
  const HRESULT probe = vemo_host::ProbeComponent();
  if (FAILED(probe)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(probe));
    throw RunError(std::string("the image decoding component is not available (") + code +
                   "): is it built and registered next to the library?");
  }
  throw RunError(path + ": not an image that the decoding component can read");
}

void OpenImage(vemo_host::Reader& reader, const std::string& path) {
  RequireFile(path);
  if (!reader.valid()) throw RunError("out of memory");
  if (!reader.Load(path)) ThrowOpenFailure(path);
}

}  // namespace vemo_cli
