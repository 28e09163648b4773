// The component as regsvr32 registered it, then LoadFile once regsvr32 /u has removed it: the
// opener cannot be created and LoadFile returns 0.
#include "host_checks.h"

#include "check.h"
#include "component/image_component.h"

#include <string>

namespace {

std::wstring ServerKey() {
  wchar_t clsid[39];
  StringFromGUID2(CLSID_ImageOpener, clsid, 39);
  return std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
}

// The value's text, or empty when it is missing.
std::wstring ReadString(const std::wstring& key, const wchar_t* name) {
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

// regsvr32's exit code, or -1 when it could not be run.
long RunRegsvr32(const std::wstring& arguments) {
  std::wstring command = L"regsvr32.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

}  // namespace

void CheckUnregistered(const VemoLibrary& library, const TestFiles& files) {
  const std::wstring key = ServerKey();
  const std::wstring server = ReadString(key, nullptr);
  const std::wstring dllName = L"test_component.dll";
  CHECK(server.size() > dllName.size() &&
        server.compare(server.size() - dllName.size(), dllName.size(), dllName) == 0);
  CHECK(ReadString(key, L"ThreadingModel") == L"Both");
  if (!CHECK_EQ(RunRegsvr32(L"/s /u \"" + server + L"\""), 0)) return;
  CHECK(ReadString(key, nullptr).empty());

  const ReaderHandle handle = library.VemoReaderCreate();
  if (!CHECK(handle != nullptr)) return;
  CHECK_EQ(library.LoadFile(handle, files.ascii.c_str()), 0);
  CHECK_EQ(library.IsFileLoaded(handle), 0);
  library.VemoReaderDestroy(handle);
}
