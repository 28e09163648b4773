// The in-process server's four entry points: the class object of ImageOpener, the unload query,
// and registration under HKCR\CLSID\{...}\InprocServer32 (COM under Wine reads classes only from
// there, not from per-user keys).
#include "com_object.h"
#include "image_opener.h"

#include <olectl.h>

#include <string>

namespace {

using test_component::g_serverUsers;

HINSTANCE g_module = nullptr;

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

std::wstring ClassKey() {
  wchar_t clsid[39];
  StringFromGUID2(CLSID_ImageOpener, clsid, 39);
  return std::wstring(L"CLSID\\") + clsid;
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Missing keys count as deleted.
bool DeleteKey(const std::wstring& path) {
  const LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_ImageOpener)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

HRESULT WINAPI DllCanUnloadNow() { return g_serverUsers == 0 ? S_OK : S_FALSE; }

HRESULT WINAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return SELFREG_E_CLASS;
  HKEY key = nullptr;
  const std::wstring server = ClassKey() + L"\\InprocServer32";
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  const bool written = SetString(key, nullptr, path) == ERROR_SUCCESS &&
                       SetString(key, L"ThreadingModel", L"Both") == ERROR_SUCCESS;
  RegCloseKey(key);
  return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT WINAPI DllUnregisterServer() {
  const std::wstring cls = ClassKey();
  return DeleteKey(cls + L"\\InprocServer32") && DeleteKey(cls) ? S_OK : SELFREG_E_CLASS;
}

}  // extern "C"
