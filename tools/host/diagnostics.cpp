#include "diagnostics.h"

#include "component/image_diagnostics.h"
#include "host.h"

namespace vemo_host {
namespace {

using Getter = HRESULT (STDMETHODCALLTYPE IImageDiagnostics::*)(char*, int32_t);

std::string Ask(Getter getter) {
  auto* diagnostics = static_cast<IImageDiagnostics*>(QueryComponent(IID_IImageDiagnostics));
  if (diagnostics == nullptr) return {};
  char text[4096];
  const HRESULT got = (diagnostics->*getter)(text, sizeof text);
  diagnostics->Release();
  return SUCCEEDED(got) ? std::string(text) : std::string();
}

}  // namespace

std::string ComponentReason() { return Ask(&IImageDiagnostics::GetLastReason); }

std::string ComponentOpenReport() { return Ask(&IImageDiagnostics::GetLastOpenReport); }

std::string ComponentStretch() { return Ask(&IImageDiagnostics::GetLastOpenStretch); }

}  // namespace vemo_host
