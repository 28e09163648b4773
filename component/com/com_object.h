// Reference counting shared by the component's COM objects: an atomic count that starts at one
// and deletes the object when it reaches zero, and a module count held while the object lives.
#pragma once

#include "com/module_lock.h"

#include <windows.h>

#include <atomic>

namespace vemo::component {

template <typename Interface>
class ComObject : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

  // Answers IUnknown and `own`; nulls *object and gives E_NOINTERFACE otherwise.
  HRESULT QueryOwnInterface(REFIID riid, const IID& own, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == own) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
  ModuleReference module_;
};

// Gives the caller interface `riid` of a new object and drops the reference it was made with;
// a null object (memory was short) gives E_OUTOFMEMORY.
template <typename Object>
HRESULT HandOver(Object* object, REFIID riid, void** out) {
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace vemo::component
