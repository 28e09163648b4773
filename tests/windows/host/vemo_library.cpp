#include "vemo_library.h"

#include "check.h"

#include <cstdio>

namespace {

template <class Function>
bool Resolve(HMODULE module, const char* name, WORD ordinal, Function* function) {
  const FARPROC byName = GetProcAddress(module, name);
  const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  if (!CHECK(byName != nullptr)) {
    std::printf("  export %s not found\n", name);
    return false;
  }
  if (!CHECK(byOrdinal == byName)) std::printf("  ordinal %u is not %s\n", ordinal, name);
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(byName));
  return true;
}

}  // namespace

bool LoadVemoLibrary(VemoLibrary* library) {
  library->module = LoadLibraryA("VemoWrapper.dll");
  if (!CHECK(library->module != nullptr)) return false;
  const HMODULE m = library->module;
  bool found = Resolve(m, "DeleteBitmapObject", 1, &library->DeleteBitmapObject);
  found &= Resolve(m, "GetBitmap", 2, &library->GetBitmap);
  found &= Resolve(m, "GetHeight", 3, &library->GetHeight);
  found &= Resolve(m, "GetWidth", 4, &library->GetWidth);
  found &= Resolve(m, "IsFileLoaded", 5, &library->IsFileLoaded);
  found &= Resolve(m, "LoadFile", 6, &library->LoadFile);
  found &= Resolve(m, "VemoReaderCreate", 7, &library->VemoReaderCreate);
  found &= Resolve(m, "VemoReaderDestroy", 8, &library->VemoReaderDestroy);
  CHECK(GetProcAddress(m, MAKEINTRESOURCEA(9)) == nullptr);
  CHECK(GetProcAddress(m, "GetWidth@4") == nullptr);
  CHECK(GetProcAddress(m, "_GetWidth@4") == nullptr);
  CHECK(GetProcAddress(m, "DllMain") == nullptr);
  return found;
}
