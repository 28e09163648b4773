// The entry points of the in-process server: the class object and the unload query, and on
// Windows registration by regsvr32 (HKCR\CLSID\{...}\InprocServer32, through the project's one
// registration helper, platform/windows/inproc_server.h). On Linux the build registers the
// module in lib/comreg/ instead.
#include "com/class_factory.h"
#include "com/com_object.h"
#include "component/image_component.h"
#include "com/module_lock.h"

#include <windows.h>

#ifdef _WIN32
#include "inproc_server.h"
// The module definition (vemo_component.def) names the exports.
#define VEMO_SERVER_ENTRY(name) extern "C" HRESULT WINAPI name
#else
#define VEMO_SERVER_ENTRY(name) extern "C" __attribute__((visibility("default"))) HRESULT name
#endif

using namespace vemo::component;

VEMO_SERVER_ENTRY(DllGetClassObject)(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_ImageOpener) return CLASS_E_CLASSNOTAVAILABLE;
#ifdef _WIN32
  // Once loaded the module stays (as -z nodelete keeps it on Linux): its worker threads and
  // tile cache outlive any one opener, so CoFreeUnusedLibraries must not unload it.
  static const bool pinned = [] {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&DllGetClassObject), &self) != 0;
  }();
  (void)pinned;
#endif
  return HandOver(NewImageOpenerFactory(), riid, object);
}

VEMO_SERVER_ENTRY(DllCanUnloadNow)() { return ModuleIsIdle() ? S_OK : S_FALSE; }

#ifdef _WIN32
VEMO_SERVER_ENTRY(DllRegisterServer)() { return vemo::windows::RegisterInprocServer(CLSID_ImageOpener); }

VEMO_SERVER_ENTRY(DllUnregisterServer)() { return vemo::windows::UnregisterInprocServer(CLSID_ImageOpener); }
#endif
