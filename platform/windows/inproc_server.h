// Registration of an in-process COM server on Windows, shared by every server DLL of the project
// (the decoding component and the Windows tests' test component): DllRegisterServer and
// DllUnregisterServer of each are these two calls. Windows only; the Linux platform layer
// registers through lib/comreg/ instead.
#pragma once

#include <windows.h>

namespace vemo::windows {

// Writes HKCR\CLSID\{clsid}\InprocServer32 with the default value the full path of the module
// that holds this code (the DLL being registered) and ThreadingModel "Both". COM under Wine reads
// classes only from there, not from per-user keys. S_OK, or SELFREG_E_CLASS.
HRESULT RegisterInprocServer(REFCLSID clsid);

// Deletes the keys RegisterInprocServer wrote; keys already missing count as deleted.
HRESULT UnregisterInprocServer(REFCLSID clsid);

}  // namespace vemo::windows
