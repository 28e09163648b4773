#include "com/class_factory.h"

#include "com/com_object.h"
#include "com/image_opener.h"

#include <new>

namespace vemo::component {
namespace {

class ImageOpenerFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QueryOwnInterface(riid, IID_IClassFactory, object);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return HandOver(NewImageOpener(), riid, object);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ModuleAddRef();
    } else {
      ModuleRelease();
    }
    return S_OK;
  }
};

}  // namespace

IClassFactory* NewImageOpenerFactory() { return new (std::nothrow) ImageOpenerFactory(); }

}  // namespace vemo::component
