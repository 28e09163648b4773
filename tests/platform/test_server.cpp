// An in-process server module for the tests: serves kServerClsid and kBuiltClsid.
#include "test_factory.h"

namespace {
posixwin_test::TestFactory factory;
}

extern "C" POSIXWIN_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (clsid != posixwin_test::kServerClsid && clsid != posixwin_test::kBuiltClsid) {
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(riid, object);
}

extern "C" POSIXWIN_API HRESULT DllCanUnloadNow(void) { return factory.idle() ? S_OK : S_FALSE; }
