#include "diagnostics.h"

#include "component/image_component.h"
#include "component/image_diagnostics.h"

namespace vemo_host {
namespace {

using Getter = HRESULT (STDMETHODCALLTYPE IImageDiagnostics::*)(char*, int32_t);

std::string Ask(Getter getter) {
  IImageOpener* opener = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                              reinterpret_cast<void**>(&opener))) ||
      opener == nullptr) {
    if (opener != nullptr) opener->Release();
    return {};
  }
  IImageDiagnostics* diagnostics = nullptr;
  const HRESULT found = opener->QueryInterface(IID_IImageDiagnostics, reinterpret_cast<void**>(&diagnostics));
  opener->Release();
  if (FAILED(found) || diagnostics == nullptr) return {};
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
