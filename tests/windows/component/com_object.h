// Reference counting and QueryInterface for the component's objects, and the count of live
// objects and server locks that DllCanUnloadNow answers from.
#pragma once

#include <windows.h>

#include <atomic>

namespace test_component {

// Objects alive plus outstanding LockServer(TRUE) calls.
inline std::atomic<long> g_serverUsers{0};

// One COM object with one interface besides IUnknown. Created with one reference.
template <class Interface, const IID& kIid>
class ComObject : public Interface {
 public:
  ComObject() { ++g_serverUsers; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { --g_serverUsers; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kIid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> references_{1};
};

}  // namespace test_component
