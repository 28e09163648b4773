#include "inproc_server.h"

#include <olectl.h>

#include <string>

namespace vemo::windows {
namespace {

std::wstring ClassKey(REFCLSID clsid) {
  wchar_t text[39];
  StringFromGUID2(clsid, text, 39);
  return std::wstring(L"CLSID\\") + text;
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool DeleteKey(const std::wstring& path) {
  const LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// The module this function is linked into.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid) {
  wchar_t path[MAX_PATH];
  const HMODULE module = ThisModule();
  const DWORD length = module != nullptr ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
  if (length == 0 || length == MAX_PATH) return SELFREG_E_CLASS;
  HKEY key = nullptr;
  const std::wstring server = ClassKey(clsid) + L"\\InprocServer32";
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  const bool written = SetString(key, nullptr, path) == ERROR_SUCCESS &&
                       SetString(key, L"ThreadingModel", L"Both") == ERROR_SUCCESS;
  RegCloseKey(key);
  return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const std::wstring key = ClassKey(clsid);
  return DeleteKey(key + L"\\InprocServer32") && DeleteKey(key) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace vemo::windows
