// A decoding component for the viewer's test under Xvfb whose every decode takes seconds, so
// that the test can act while a decode is pending, on any machine. It opens only its own text
// files, "slow test image WIDTH HEIGHT MILLISECONDS", and paints a gradient of the image
// position after sleeping that long. Built for the tests only; the shipped component has no
// such delay.
#include "com_object.h"
#include "component/image_component.h"
#include "render/decode_request.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Gives the caller the interface it asked for of a new object, or none; the object goes with the
// last reference.
template <typename Object>
HRESULT Hand(Object* made, REFIID riid, void** object) {
  const HRESULT result = made->QueryInterface(riid, object);
  made->Release();
  return result;
}

struct SlowImage {
  int32_t width;
  int32_t height;
  int milliseconds;
};

class Source final : public test_component::ComObject<IImageSource, IID_IImageSource> {
 public:
  explicit Source(SlowImage image) : image_(image) {}

  HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* d) override {
    if (d == nullptr) return E_POINTER;
    *d = ImageDescription{0, CapSetRegion | CapMagAny | CapUnclipped, image_.width, image_.height, ColourModelRgb, 3, 8,
                          0, 1024.0, 1.0 / (1 << 20)};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* r, int32_t, int32_t) override {
    if (r == nullptr || r->buffer == nullptr || r->outputBands != 3) return E_INVALIDARG;
    std::this_thread::sleep_for(std::chrono::milliseconds(image_.milliseconds));
    const auto columns = static_cast<int64_t>(std::llround(r->sceneRect.width));
    const auto rows = static_cast<int64_t>(std::llround(r->sceneRect.height));
    for (int64_t row = 0; row < rows; ++row) {
      auto* out = static_cast<uint8_t*>(r->buffer) + row * r->rowStride;
      const double iy = std::floor(r->sceneRect.y + (row + 0.5) / r->magnification);
      for (int64_t column = 0; column < columns; ++column, out += 3) {
        const double ix = std::floor(r->sceneRect.x + (column + 0.5) / r->magnification);
        const bool inside = ix >= 0 && iy >= 0 && ix < image_.width && iy < image_.height;
        out[0] = inside ? 64 : 0;
        out[1] = inside ? static_cast<uint8_t>(iy * 256 / image_.height) : 0;
        out[2] = inside ? static_cast<uint8_t>(ix * 256 / image_.width) : 0;
      }
    }
    return S_OK;
  }

 private:
  const SlowImage image_;
};

class Opener final : public test_component::ComObject<IImageOpener, IID_IImageOpener> {
 public:
  HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t, IImageSource** source) override {
    if (path == nullptr || source == nullptr) return E_POINTER;
    std::ifstream file(path);
    std::string slow, test, image;
    SlowImage size{};
    if (!(file >> slow >> test >> image >> size.width >> size.height >> size.milliseconds) || slow != "slow" ||
        test != "test" || image != "image" || size.width < 1 || size.height < 1 || size.milliseconds < 0) {
      return E_FAIL;
    }
    *source = new Source(size);
    return S_OK;
  }
};

// Made anew for each request for the class object.
class Factory final : public test_component::ComObject<IClassFactory, IID_IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return Hand(new Opener(), riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_ImageOpener) return CLASS_E_CLASSNOTAVAILABLE;
  return Hand(new Factory(), riid, object);
}
