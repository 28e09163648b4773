// VemoWrapper.dll loaded at run time, its exports typed by the public header.
#pragma once

#include "VemoWrapper.h"

struct VemoLibrary {
  HMODULE module = nullptr;
  decltype(&::DeleteBitmapObject) DeleteBitmapObject = nullptr;
  decltype(&::GetBitmap) GetBitmap = nullptr;
  decltype(&::GetHeight) GetHeight = nullptr;
  decltype(&::GetWidth) GetWidth = nullptr;
  decltype(&::IsFileLoaded) IsFileLoaded = nullptr;
  decltype(&::LoadFile) LoadFile = nullptr;
  decltype(&::VemoReaderCreate) VemoReaderCreate = nullptr;
  decltype(&::VemoReaderDestroy) VemoReaderDestroy = nullptr;
};

// Loads the library from the program's folder and finds every export by name; checks that each
// has the same address by ordinal (1 to 8, alphabetical) and that nothing else is exported under
// a neighbouring ordinal or a decorated name. False when the library or an export is missing.
bool LoadVemoLibrary(VemoLibrary* library);
