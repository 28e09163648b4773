// Opens any path that names an existing file, looked up through the ANSI file interface exactly
// as it arrives, so the library's conversion of the host's UTF-16 path is what decides: a name
// the ANSI code page cannot hold arrives mangled and is not found. Every file shows the synthetic
// image.
#include "image_opener.h"

#include "com_object.h"
#include "image_source.h"

#include <new>

namespace test_component {
namespace {

class ImageOpener final : public ComObject<IImageOpener, IID_IImageOpener> {
 public:
  HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t reserved, IImageSource** source) override {
    if (source == nullptr) return E_POINTER;
    *source = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    if (path == nullptr) return E_POINTER;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *source = CreateSyntheticSource();
    return *source != nullptr ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace

IImageOpener* CreateImageOpener() { return new (std::nothrow) ImageOpener; }

}  // namespace test_component
