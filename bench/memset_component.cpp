#include "memset_component.h"

#include "numeric.h"
#include "render/decode_request.h"

#include <cstring>

namespace vemo_bench {

namespace {

// The objects live as long as the MemsetComponent that owns them, so counting references would
// add nothing: AddRef and Release answer without effect.
template <typename Interface>
struct Immortal : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = riid == IID_IUnknown || riid == Id() ? this : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  virtual const IID& Id() const = 0;
  virtual ~Immortal() = default;
};

struct Source final : Immortal<IImageSource> {
  ImageDescription description{};
  const IID& Id() const override { return IID_IImageSource; }
  HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* out) override {
    *out = description;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* request, int32_t, int32_t) override {
    const int64_t rows = RoundToInt32(request->sceneRect.height);
    if (request->buffer != nullptr && rows > 0) std::memset(request->buffer, 0x80, static_cast<size_t>(rows * request->rowStride));
    return S_OK;
  }
};

struct Opener final : Immortal<IImageOpener> {
  Source* source = nullptr;
  const IID& Id() const override { return IID_IImageOpener; }
  HRESULT STDMETHODCALLTYPE Open(const char*, int32_t, IImageSource** out) override {
    *out = source;
    return S_OK;
  }
};

struct Factory final : Immortal<IClassFactory> {
  Opener* opener = nullptr;
  const IID& Id() const override { return IID_IClassFactory; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return opener->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

class MemsetComponent::Objects {
 public:
  Source source;
  Opener opener;
  Factory factory;
};

MemsetComponent::MemsetComponent(int width, int height) : objects_(new Objects) {
  ImageDescription& d = objects_->source.description;
  d.flags = CapSetRegion | CapMagAny | CapUnclipped;
  d.width = width;
  d.height = height;
  d.colourModel = ColourModelRgb;
  d.bandCount = 3;
  d.bitsPerSample = 8;
  d.maxMagnification = 1024.0;
  d.minMagnification = 1.0 / 1048576.0;
  objects_->opener.source = &objects_->source;
  objects_->factory.opener = &objects_->opener;
  if (FAILED(CoRegisterClassObject(CLSID_ImageOpener, &objects_->factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie_))) {
    cookie_ = 0;
  }
}

MemsetComponent::~MemsetComponent() {
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
  delete objects_;
}

}  // namespace vemo_bench
