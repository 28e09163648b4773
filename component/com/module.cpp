// The two entry points of the in-process server.
#include "com/class_factory.h"
#include "com/com_object.h"
#include "component/image_component.h"
#include "com/module_lock.h"

#include <windows.h>

using namespace vemo::component;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_ImageOpener) return CLASS_E_CLASSNOTAVAILABLE;
  return HandOver(NewImageOpenerFactory(), riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return ModuleIsIdle() ? S_OK : S_FALSE;
}
