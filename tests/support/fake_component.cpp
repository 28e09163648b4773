#include "fake_component.h"

#include "numeric.h"

#include <cstring>
#include <stdexcept>

#include <unistd.h>

// One reference-counted COM object answering IUnknown and one interface of its own.
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const IID& iid, std::atomic<int>* live) : iid_(iid), live_(live) { ++*live_; }
  virtual ~ComObject() { --*live_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID iid_;
  std::atomic<int>* live_;
  std::atomic<ULONG> refs_{1};
};

class FakeComponent::Source final : public ComObject<IImageSource> {
 public:
  Source(FakeComponent* owner, std::optional<ImageDescription> own)
      : ComObject(IID_IImageSource, &owner->live_), owner_(owner), own_(own) {}

  HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* description) override {
    {
      std::lock_guard lock(owner_->mutex_);
      ++owner_->record_.describes;
    }
    if (description == nullptr) return E_POINTER;
    if (SUCCEEDED(owner_->behaviour.describeResult)) *description = own_.value_or(owner_->behaviour.description);
    return owner_->behaviour.describeResult;
  }

  HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* request, int32_t mode, int32_t reserved) override {
    {
      std::lock_guard lock(owner_->mutex_);
      owner_->record_.decodes.push_back(*request);
      owner_->record_.decodeArguments.emplace_back(mode, reserved);
      if (own_ && request->outputBands != (own_->colourModel == ColourModelGrey ? 1 : 3)) {
        ++owner_->record_.foreignDecodes;
      }
    }
    if (FAILED(owner_->behaviour.decodeResult)) return owner_->behaviour.decodeResult;
    if (owner_->behaviour.fill) {
      owner_->behaviour.fill(*request);
    } else {
      DefaultFill(*request);
    }
    return owner_->behaviour.decodeResult;
  }

 private:
  FakeComponent* owner_;
  const std::optional<ImageDescription> own_;
};

class FakeComponent::Opener final : public ComObject<IImageOpener> {
 public:
  explicit Opener(FakeComponent* owner) : ComObject(IID_IImageOpener, &owner->live_), owner_(owner) {}

  HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t, IImageSource** source) override {
    {
      std::lock_guard lock(owner_->mutex_);
      owner_->record_.openedPaths.push_back(path ? std::optional<std::string>(path) : std::nullopt);
    }
    if (source == nullptr) return E_POINTER;
    if (owner_->behaviour.openOnlyExistingFiles && (path == nullptr || access(path, F_OK) != 0)) {
      return STG_E_FILENOTFOUND;
    }
    if (SUCCEEDED(owner_->behaviour.openResult) && owner_->behaviour.openGivesSource) {
      std::optional<ImageDescription> own;
      for (const auto& [name, description] : owner_->behaviour.imagesByPath) {
        if (path != nullptr && name == path) own = description;
      }
      *source = new Source(owner_, own);
    }
    return owner_->behaviour.openResult;
  }

 private:
  FakeComponent* owner_;
};

class FakeComponent::Factory final : public IClassFactory {
 public:
  explicit Factory(FakeComponent* owner) : owner_(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives as long as its FakeComponent; the count only checks the platform's pairing.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    {
      std::lock_guard lock(owner_->mutex_);
      ++owner_->record_.creates;
    }
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (FAILED(owner_->behaviour.createResult)) return owner_->behaviour.createResult;
    auto* opener = new Opener(owner_);
    const HRESULT result = opener->QueryInterface(riid, object);
    opener->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  ULONG refs() const { return refs_.load(); }

 private:
  FakeComponent* owner_;
  std::atomic<ULONG> refs_{1};
};

FakeComponent::FakeComponent() : factory_(new Factory(this)) {
  behaviour.description = MakeDescription(640, 480);
  ComScope com;
  if (FAILED(CoRegisterClassObject(CLSID_ImageOpener, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_))) {
    throw std::runtime_error("cannot register the test component");
  }
}

FakeComponent::~FakeComponent() {
  ComScope com;
  CoRevokeClassObject(cookie_);
  delete factory_;
}

FakeComponent::Record FakeComponent::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void FakeComponent::DefaultFill(DecodeRequest& request) {
  if (request.buffer == nullptr) return;
  const int64_t rows = RoundToInt32(request.sceneRect.height);
  auto* bytes = static_cast<uint8_t*>(request.buffer);
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t b = 0; b < request.rowStride; ++b) bytes[r * request.rowStride + b] = static_cast<uint8_t>(r * 7 + b);
  }
}

ImageDescription MakeDescription(int32_t width, int32_t height, uint32_t flags, int32_t colourModel, int32_t bands) {
  ImageDescription d{};
  d.flags = flags;
  d.width = width;
  d.height = height;
  d.colourModel = colourModel;
  d.bandCount = bands;
  d.bitsPerSample = 8;
  d.maxMagnification = 1024.0;
  d.minMagnification = 1.0 / (1 << 20);
  return d;
}

std::u16string Utf16(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 1), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}
