// Describes the synthetic image and decodes any scene of it at any magnification into the
// request's buffer, in the layout the request names. Anything the library is bound to send a
// fixed way (mode, reserved argument, record size) is checked, so a slip shows as a failure.
#include "image_source.h"

#include "com_object.h"
#include "render/decode_request.h"
#include "synthetic_image.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace test_component {
namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

class SyntheticSource final : public ComObject<IImageSource, IID_IImageSource> {
 public:
  HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* description) override {
    if (description == nullptr) return E_POINTER;
    *description = ImageDescription{};
    description->flags = CapSetRegion | CapMagAny | CapUnclipped;
    description->width = synthetic::kWidth;
    description->height = synthetic::kHeight;
    description->colourModel = ColourModelRgb;
    description->bandCount = synthetic::kBands;
    description->bitsPerSample = 8;
    description->maxMagnification = 4.0;
    description->minMagnification = 1.0 / 64;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* request, int32_t mode, int32_t reserved) override {
    if (request == nullptr || mode != 2 || reserved != 0) return E_INVALIDARG;
    if (request->structSize != kDecodeRequestSize || request->buffer == nullptr) return E_INVALIDARG;
    // One byte per sample only (sample types 0 and 1): the library asks for 8-bit display output.
    if ((request->sampleType != 0 && request->sampleType != 1) || request->outputBands < 1 ||
        request->outputBands > 256)
      return E_INVALIDARG;
    const ViewRect& scene = request->sceneRect;
    const int32_t columns = Round(scene.width);
    const int32_t rows = Round(scene.height);
    if (columns < 0 || rows < 0 || int64_t{columns} * request->outputBands > request->rowStride) return E_INVALIDARG;
    auto* out = static_cast<uint8_t*>(request->buffer);
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* pixel = out + static_cast<std::ptrdiff_t>(r) * request->rowStride;
      for (int32_t c = 0; c < columns; ++c) {
        for (int32_t band = 0; band < request->outputBands; ++band) {
          const int32_t source = request->bandMap[band];
          *pixel++ = source >= 0 && source < synthetic::kBands
                         ? synthetic::SceneSample(scene.x, scene.y, c, r, request->magnification, source)
                         : 0;
        }
      }
    }
    return S_OK;
  }
};

}  // namespace

IImageSource* CreateSyntheticSource() { return new (std::nothrow) SyntheticSource; }

}  // namespace test_component
