#include "component_module.h"

#include "component/image_diagnostics.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemo::test {

const ComponentModule& Module() {
  static const ComponentModule module = [] {
    ComponentModule m;
    void* handle = dlopen(VEMO_COMPONENT_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return m;
    m.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    m.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    return m;
  }();
  EXPECT_NE(module.getClassObject, nullptr) << dlerror();
  EXPECT_NE(module.canUnloadNow, nullptr);
  return module;
}

IImageOpener* NewOpener() {
  const ComponentModule& m = Module();
  if (m.getClassObject == nullptr) return nullptr;
  IClassFactory* factory = nullptr;
  if (FAILED(m.getClassObject(CLSID_ImageOpener, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  IImageOpener* opener = nullptr;
  factory->CreateInstance(nullptr, IID_IImageOpener, reinterpret_cast<void**>(&opener));
  factory->Release();
  return opener;
}

IImageDiagnostics* NewDiagnostics() {
  IImageOpener* opener = NewOpener();
  if (opener == nullptr) return nullptr;
  IImageDiagnostics* diagnostics = nullptr;
  opener->QueryInterface(IID_IImageDiagnostics, reinterpret_cast<void**>(&diagnostics));
  opener->Release();
  return diagnostics;
}

IImageSource* OpenImage(const char* path, HRESULT* hr) {
  Ref<IImageOpener> opener(NewOpener());
  if (opener.p == nullptr) return nullptr;
  IImageSource* source = reinterpret_cast<IImageSource*>(0x1);  // Open must overwrite it
  const HRESULT result = opener->Open(path, 0, &source);
  if (hr != nullptr) *hr = result;
  return source;
}

std::string LastReason() {
  Ref<IImageOpener> opener(NewOpener());
  IImageDiagnostics* raw = nullptr;
  if (opener.p == nullptr || FAILED(opener->QueryInterface(IID_IImageDiagnostics, reinterpret_cast<void**>(&raw)))) {
    ADD_FAILURE() << "no diagnostics";
    return {};
  }
  Ref<IImageDiagnostics> diagnostics(raw);
  char reason[1024];
  EXPECT_EQ(diagnostics->GetLastReason(reason, sizeof reason), S_OK);
  return reason;
}

TestRequest::TestRequest(double x, double y, double width, double height, double magnification,
                         std::vector<int32_t> bandMap, int32_t sampleType) {
  q.structSize = kDecodeRequestSize;
  q.sceneRect = {x, y, width, height};
  q.magnification = magnification;
  q.sampleType = sampleType;
  q.outputBands = static_cast<int32_t>(bandMap.size());
  q.bandCount = q.outputBands;
  std::copy(bandMap.begin(), bandMap.end(), q.bandMap);
  const int32_t bytes = sampleType == 10 ? 4 : sampleType >= 2 ? 2 : 1;
  const int32_t columns = std::max(0, static_cast<int32_t>(std::floor(width + 0.5)));
  const int32_t rows = std::max(0, static_cast<int32_t>(std::floor(height + 0.5)));
  q.rowAlignment = 4;
  q.rowStride = (columns * q.outputBands * bytes + 3) / 4 * 4;
  storage.assign(2 * kGuard + static_cast<size_t>(rows) * q.rowStride, kFill);
  q.buffer = Buffer();
}

bool TestRequest::GuardsIntact() const {
  const auto fill = [](uint8_t b) { return b == kFill; };
  return std::all_of(storage.begin(), storage.begin() + kGuard, fill) &&
         std::all_of(storage.end() - kGuard, storage.end(), fill);
}

bool TestRequest::BufferUntouched() const {
  return std::all_of(storage.begin(), storage.end(), [](uint8_t b) { return b == kFill; });
}

double TestRequest::At(int column, int row, int band) const {
  const uint8_t* p = storage.data() + kGuard + static_cast<size_t>(row) * q.rowStride;
  const size_t i = static_cast<size_t>(column) * q.outputBands + band;
  switch (q.sampleType) {
    case 2: { uint16_t v; std::memcpy(&v, p + 2 * i, 2); return v; }
    case 3: { int16_t v; std::memcpy(&v, p + 2 * i, 2); return v; }
    case 10: { float v; std::memcpy(&v, p + 4 * i, 4); return v; }
    default: return p[i];
  }
}

}  // namespace vemo::test
