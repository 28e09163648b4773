// The in-process server's four entry points: the class object of ImageOpener, the unload query,
// and registration under HKCR\CLSID\{...}\InprocServer32 through the project's one
// registration helper (platform/windows/inproc_server.h), which the decoding component uses too.
#include "com_object.h"
#include "image_opener.h"

#include "inproc_server.h"

namespace {

using test_component::g_serverUsers;

// Lives as long as the module; its references are not counted.
class OpenerFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IImageOpener* opener = test_component::CreateImageOpener();
    if (opener == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = opener->QueryInterface(iid, object);
    opener->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++g_serverUsers;
    } else {
      --g_serverUsers;
    }
    return S_OK;
  }
};

OpenerFactory g_factory;

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_ImageOpener)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

HRESULT WINAPI DllCanUnloadNow() { return g_serverUsers == 0 ? S_OK : S_FALSE; }

HRESULT WINAPI DllRegisterServer() { return vemo::windows::RegisterInprocServer(CLSID_ImageOpener); }

HRESULT WINAPI DllUnregisterServer() { return vemo::windows::UnregisterInprocServer(CLSID_ImageOpener); }

}  // extern "C"
