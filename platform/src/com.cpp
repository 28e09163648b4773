// COM initialisation per thread and the activation calls built on it.
#include "com_internal.h"

namespace {

struct Apartment {
  unsigned count = 0;  // successful CoInitializeEx calls not yet matched by CoUninitialize
  DWORD model = COINIT_MULTITHREADED;
};
thread_local Apartment apartment;

// The flags CoInitializeEx accepts: the concurrency model and two hints it may ignore.
constexpr DWORD kCoinitDisableOle1Dde = 0x4;
constexpr DWORD kCoinitSpeedOverMemory = 0x8;
constexpr DWORD kKnownCoinitFlags = COINIT_APARTMENTTHREADED | kCoinitDisableOle1Dde | kCoinitSpeedOverMemory;

}  // namespace

namespace posixwin {
bool IsComInitialized() { return apartment.count > 0; }
}  // namespace posixwin

extern "C" HRESULT WINAPI CoInitializeEx(void* reserved, DWORD coinit) {
  if (reserved != nullptr || (coinit & ~kKnownCoinitFlags) != 0) return E_INVALIDARG;
  const DWORD model = coinit & COINIT_APARTMENTTHREADED;
  if (apartment.count > 0) {
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
  }
  apartment.model = model;
  apartment.count = 1;
  return S_OK;
}

extern "C" HRESULT WINAPI CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

extern "C" void WINAPI CoUninitialize(void) {
  if (apartment.count > 0) --apartment.count;
}

extern "C" HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, void* /*server_info*/, REFIID riid,
                                          void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!posixwin::IsComInitialized()) return CO_E_NOTINITIALIZED;
  if (IUnknown* registered = posixwin::FindRegisteredClassObject(clsid, context)) {
    const HRESULT hr = registered->QueryInterface(riid, object);
    registered->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
  }
  // Only in-process servers are installed here; other contexts find no server for the class.
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = posixwin::GetInstalledClassObject(clsid, riid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                          void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  void* factory_pointer = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &factory_pointer);
  if (FAILED(hr)) return hr;
  auto* factory = static_cast<IClassFactory*>(factory_pointer);
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  if (FAILED(hr)) *object = nullptr;
  return hr;
}
