#include "com/image_source.h"

#include "com/com_object.h"
#include "core/reason.h"
#include "scene/scene_decoder.h"

#include <new>

namespace vemo::component {
namespace {

int32_t ColourModelOf(const RasterInfo& info) {
  if (info.bandCount == 1) return ColourModelGrey;
  if (info.bandCount == 3 && info.EightBit()) return ColourModelRgb;
  return ColourModelBands;
}

class ImageSource final : public ComObject<IImageSource> {
 public:
  ImageSource(std::unique_ptr<RasterBackend> backend, const DisplayStretch& stretch)
      : backend_(std::move(backend)), stretch_(stretch) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QueryOwnInterface(riid, IID_IImageSource, object);
  }

  HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* description) override {
    if (description == nullptr) return E_POINTER;
    const RasterInfo& info = backend_->Info();
    *description = ImageDescription{};
    description->flags = CapSetRegion | CapMagAny | CapUnclipped;
    description->width = info.levels.front().width;
    description->height = info.levels.front().height;
    description->colourModel = ColourModelOf(info);
    description->bandCount = info.bandCount;
    description->bitsPerSample = info.bitsPerSample;
    description->maxMagnification = kMaxMagnification;
    description->minMagnification = kMinMagnification;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* request, int32_t mode, int32_t) override {
    if (request == nullptr) return E_POINTER;
    ClearReason();
    if (request->structSize != kDecodeRequestSize || mode != 2) {
      Fail("a request of another size or mode");
      return E_INVALIDARG;
    }
    const HRESULT result = DecodeScene(*backend_, stretch_, *request);
    if (FAILED(result)) Trace("decode failed: %s", LastReason());
    return result;
  }

 private:
  const std::unique_ptr<RasterBackend> backend_;
  const DisplayStretch stretch_;
};

}  // namespace

IImageSource* NewImageSource(std::unique_ptr<RasterBackend> backend, const DisplayStretch& stretch) {
  return new (std::nothrow) ImageSource(std::move(backend), stretch);
}

}  // namespace vemo::component
