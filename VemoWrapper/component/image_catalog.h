// What the decoding component can open, for tools: the formats it reads and the pages and
// subdatasets of a file, which open by name. The library never asks for it.
#pragma once

#include <windows.h>

#include <cstdint>

struct IImageCatalog : IUnknown {
  // Slot 3. The formats, one line each: "name<TAB>what it reads", each followed by the kinds of
  // file it reads (GDAL's drivers) as "<TAB>short name<TAB>long name". Copied into text, cut to
  // fit `size` bytes with the terminator: S_OK when whole, S_FALSE when cut. E_POINTER for a
  // null text, E_INVALIDARG for a size below 1.
  virtual HRESULT STDMETHODCALLTYPE GetFormats(char* text, int32_t size) = 0;
  // Slot 4. The pages and subdatasets of the file at `path` (UTF-8, as IImageOpener::Open takes
  // it), one line each: "name<TAB>description"; "" for a file without them. Copied as above.
  // A file that does not open gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or
  // HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), with the reason kept as IImageDiagnostics tells it.
  virtual HRESULT STDMETHODCALLTYPE GetSubimages(const char* path, char* text, int32_t size) = 0;
};

// Answered by QueryInterface on the component's opener (CLSID_ImageOpener).
// {9C5F99A7-9AD0-4E4D-A7A8-BC09313E775E}
inline constexpr IID IID_IImageCatalog = {
    0x9C5F99A7, 0x9AD0, 0x4E4D, {0xA7, 0xA8, 0xBC, 0x09, 0x31, 0x3E, 0x77, 0x5E}};
