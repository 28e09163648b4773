// The Windows host test: VemoWrapper.dll loaded like a host loads it, on real COM and GDI, with
// the test component registered by regsvr32. Ends with one summary line and a non-zero exit code
// when any check failed.
#include "check.h"
#include "host_checks.h"

#include <cstdio>

int main() {
  CheckRecordLayout32();
  if (CHECK(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))) {
    VemoLibrary library;
    TestFiles files;
    if (CHECK(files.created) && LoadVemoLibrary(&library)) {
      CheckLifeCycle(library, files);
      CheckBitmaps(library, files);
      CheckThreads(library, files);
      CheckUnregistered(library, files);
    }
    if (library.module != nullptr) CHECK(FreeLibrary(library.module));
    CoUninitialize();
  }
  std::printf("windows: %d passed, %d failed\n", host_test::g_passed, host_test::g_failed);
  return host_test::g_failed == 0 ? 0 : 1;
}
