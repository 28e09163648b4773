#include "test_files.h"

#include <windows.h>

#include <algorithm>

namespace {

bool MakeFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

TestFiles::TestFiles() {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return;
  folder = std::wstring(temp) + L"vemo-host-test-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring accented = folder + L"\\d\u00e9j\u00e0";
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return;
  made_.push_back(folder);
  if (!CreateDirectoryW(accented.c_str(), nullptr)) return;
  made_.push_back(accented);
  ascii = folder + L"\\plain.img";
  lookAlike = folder + L"\\pl\uff41in.img";  // no such file: only plain.img
  western = {folder + L"\\caf\u00e9.img", folder + L"\\\u00dcber gr\u00fc\u00dfe.img", accented + L"\\plain.img"};
  unrepresentable = folder + L"\\\u6f22\u5b57.img";
  missing = folder + L"\\missing.img";
  std::vector<std::wstring> files = western;
  files.push_back(ascii);
  files.push_back(unrepresentable);
  for (const std::wstring& file : files) {
    if (!MakeFile(file)) return;
    made_.push_back(file);
  }
  created = true;
}

TestFiles::~TestFiles() {
  std::for_each(made_.rbegin(), made_.rend(), [](const std::wstring& path) {
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  });
}
