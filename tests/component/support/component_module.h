// The built component module, loaded the way the platform layer loads an in-process server,
// and small helpers for its objects and for decode requests.
#pragma once

#include "component/image_component.h"
#include "component/image_diagnostics.h"
#include "render/decode_request.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vemo::test {

struct ComponentModule {
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

// Loaded once per process; fails the test when the module or its entry points are missing.
const ComponentModule& Module();

// A fresh opener from the module's factory, or null.
IImageOpener* NewOpener();

// A fresh opener's diagnostics interface, or null; it reports this thread's last calls.
IImageDiagnostics* NewDiagnostics();

// Opens path through a fresh opener; hr receives Open's result.
IImageSource* OpenImage(const char* path, HRESULT* hr = nullptr);

// Why this thread's last call into the component failed (IImageDiagnostics), "" when it did not.
std::string LastReason();

// Releases a COM pointer on scope exit.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p != nullptr) p->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p; }
};

// A request with its own buffer between guard bytes, rows 4-byte aligned like a display row.
struct TestRequest {
  DecodeRequest q{};
  std::vector<uint8_t> storage;
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kFill = 0xAB;

  // outputBands from bandMap's size; sampleType 0, 2, 3 or 10.
  TestRequest(double x, double y, double width, double height, double magnification, std::vector<int32_t> bandMap,
              int32_t sampleType = 0);
  uint8_t* Buffer() { return storage.data() + kGuard; }
  size_t BufferSize() const { return storage.size() - 2 * kGuard; }
  bool GuardsIntact() const;
  bool BufferUntouched() const;
  // Sample (column, row, output band) as a double.
  double At(int column, int row, int band) const;
};

}  // namespace vemo::test
