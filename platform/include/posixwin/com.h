// COM subset for POSIX: GUIDs, IUnknown, IClassFactory and the in-process activation calls.
#pragma once

#include "posixwin/types.h"

#include <string.h>

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// The vtables of these interfaces hold their methods in declaration order, as COM requires.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#define __uuidof_IUnknown IID_IUnknown
#endif

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1

#ifdef __cplusplus
// Per-thread initialisation count: the first call gives S_OK, later ones S_FALSE, and each
// successful call needs its CoUninitialize. A different concurrency model gives RPC_E_CHANGED_MODE.
extern "C" POSIXWIN_API HRESULT WINAPI CoInitializeEx(void* reserved, DWORD coinit);
extern "C" POSIXWIN_API HRESULT WINAPI CoInitialize(void* reserved);
extern "C" POSIXWIN_API void WINAPI CoUninitialize(void);

// Both fail with CO_E_NOTINITIALIZED on a thread that has not initialised COM, and null the out
// pointer on any failure. Classes registered with CoRegisterClassObject win over installed
// in-process servers, which are found through registration files (see com_registry.cpp); an
// unknown class, or a context without CLSCTX_INPROC_SERVER for an installed one, gives
// REGDB_E_CLASSNOTREG; a missing module CO_E_DLLNOTFOUND, a faulty one CO_E_ERRORINDLL.
extern "C" POSIXWIN_API HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                                       REFIID riid, void** object);
extern "C" POSIXWIN_API HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info,
                                                       REFIID riid, void** object);
extern "C" POSIXWIN_API HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context,
                                                            DWORD flags, DWORD* cookie);
// Registering needs COM initialised on the thread; cookies are never reused, and revoking an
// unknown one gives CO_E_OBJNOTREG.
extern "C" POSIXWIN_API HRESULT WINAPI CoRevokeClassObject(DWORD cookie);
// Unloads the in-process servers whose DllCanUnloadNow answers S_OK.
extern "C" POSIXWIN_API void WINAPI CoFreeUnusedLibraries(void);

// Returns the characters written with the terminator (39), or 0 when size is smaller.
extern "C" POSIXWIN_API HRESULT WINAPI StringFromGUID2(REFGUID guid, WCHAR* out, int size);

// What an in-process server module exports.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);
#endif
