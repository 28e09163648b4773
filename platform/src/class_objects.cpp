// The class objects registered by the process: one table for all threads.
#include "com_internal.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Registration {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
  DWORD cookie;
  bool handed_out;  // a single-use registration serves one activation only
};

std::mutex table_mutex;
std::vector<Registration> table;
// Cookies are never reused, so a stale cookie cannot revoke a later registration.
uint64_t next_cookie = 1;

}  // namespace

namespace posixwin {

IUnknown* FindRegisteredClassObject(REFCLSID clsid, DWORD context) {
  const std::lock_guard lock(table_mutex);
  for (Registration& entry : table) {
    if (entry.clsid != clsid || (entry.context & context) == 0) continue;
    if (entry.flags == REGCLS_SINGLEUSE) {
      if (entry.handed_out) continue;
      entry.handed_out = true;
    }
    entry.object->AddRef();
    return entry.object;
  }
  return nullptr;
}

}  // namespace posixwin

extern "C" HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                                               DWORD* cookie) {
  if (cookie == nullptr) return E_INVALIDARG;
  *cookie = 0;
  if (factory == nullptr) return E_INVALIDARG;
  if (!posixwin::IsComInitialized()) return CO_E_NOTINITIALIZED;
  // The table's reference is taken before the entry becomes visible to other threads.
  factory->AddRef();
  HRESULT hr = E_OUTOFMEMORY;
  {
    const std::lock_guard lock(table_mutex);
    if (next_cookie <= UINT32_MAX) {
      try {
        table.push_back({clsid, factory, context, flags, static_cast<DWORD>(next_cookie), false});
        *cookie = static_cast<DWORD>(next_cookie++);
        hr = S_OK;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  if (FAILED(hr)) factory->Release();
  return hr;
}

extern "C" HRESULT WINAPI CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    const std::lock_guard lock(table_mutex);
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        table.erase(it);
        break;
      }
    }
  }
  if (object == nullptr) return CO_E_OBJNOTREG;
  // Released outside the lock: the object's destructor may call back into COM.
  object->Release();
  return S_OK;
}
