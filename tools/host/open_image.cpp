#include "open_image.h"

#include "diagnostics.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace vemo_host {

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
  if (!reader.valid()) throw std::bad_alloc();
  if (!reader.Load(path)) ThrowOpenFailure(path);
}

}  // namespace vemo_host
