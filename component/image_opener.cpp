#include "image_opener.h"

#include "com_object.h"
#include "display_stretch.h"
#include "gdal_backend.h"
#include "gdal_session.h"
#include "image_source.h"

#include <new>

namespace vemo::component {
namespace {

HRESULT OpenSource(const char* path, IImageSource** source) {
  if (!IsReadableLocalFile(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::unique_ptr<RasterBackend> backend = OpenGdalBackend(path);
  if (!backend) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  DisplayStretch stretch;
  if (!backend->Info().eightBit) {
    const std::optional<DisplayStretch> measured = DisplayStretch::Measure(*backend);
    if (!measured) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    stretch = *measured;
  }
  *source = NewImageSource(std::move(backend), stretch);
  return *source != nullptr ? S_OK : E_OUTOFMEMORY;
}

class ImageOpener final : public ComObject<IImageOpener> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QueryOwnInterface(riid, IID_IImageOpener, object);
  }

  HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t, IImageSource** source) override {
    if (source == nullptr) return E_POINTER;
    *source = nullptr;
    if (path == nullptr || path[0] == '\0') return E_INVALIDARG;
    QuietGdalErrors quiet;
    try {
      return OpenSource(path, source);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
};

}  // namespace

IImageOpener* NewImageOpener() { return new (std::nothrow) ImageOpener(); }

}  // namespace vemo::component
