#include "open_image.h"

#include "diagnostics.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>

namespace vemo_host {

void RequireFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw std::runtime_error(path + ": no such file");
  if (!std::filesystem::is_regular_file(status)) throw std::runtime_error(path + ": not a regular file");
}

void ThrowOpenFailure(const std::string& path) {
  const HRESULT probe = ProbeComponent();
  if (SUCCEEDED(probe)) {
    const std::string reason = ComponentReason();
    throw std::runtime_error("cannot open " + path + ": " +
                             (reason.empty() ? "not an image that the decoding component can read" : reason));
  }
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(probe));
  throw std::runtime_error(std::string("the decoding component is not registered or does not load (error 0x") + code +
                           "): build it beside the library");
}

void OpenImage(Reader& reader, const std::string& path) {
  RequireFile(path);
  if (!reader.valid()) throw std::bad_alloc();
  if (!reader.Load(path)) ThrowOpenFailure(path);
}

}  // namespace vemo_host
