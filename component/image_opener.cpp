#include "image_opener.h"

#include "com_object.h"
#include "display_stretch.h"
#include "gdal_backend.h"
#include "gdal_session.h"
#include "gdal_tiles.h"
#include "image_source.h"
#include "jp2_tiles.h"
#include "pool/work_pool.h"
#include "tiff_tiles.h"
#include "tiled_backend.h"
#include "tiles/shared_cache.h"

#include <new>

namespace vemo::component {
namespace {

// JPEG 2000 straight through OpenJPEG where it decodes the file as is, tiled TIFF through
// libtiff, anything else through GDAL; samples of up to 16 bits through the shared tile cache.
std::unique_ptr<RasterBackend> OpenBackend(const char* path) {
  tiles::TileCache& cache = tiles::SharedTileCache();
  pool::WorkPool& pool = pool::SharedPool();
  if (std::unique_ptr<TileSource> jp2 = OpenJp2Tiles(path)) return NewTiledBackend(std::move(jp2), cache, pool);
  std::unique_ptr<RasterBackend> gdal = OpenGdalBackend(path);
  if (!gdal) return nullptr;
  // GDAL has checked the file and found its levels; a tiled TIFF is then read past it.
  if (std::unique_ptr<TileSource> tiff = OpenTiffTiles(path, gdal->Info())) {
    return NewTiledBackend(std::move(tiff), cache, pool);
  }
  gdal->PrepareThreads(pool);
  if (gdal->Info().tileSampleBytes == 0) return gdal;
  return NewTiledBackend(NewGdalTiles(std::move(gdal)), cache, pool);
}

HRESULT OpenSource(const char* path, IImageSource** source) {
  if (!IsReadableLocalFile(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::unique_ptr<RasterBackend> backend = OpenBackend(path);
  if (!backend) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  DisplayStretch stretch;
  if (!backend->Info().EightBit()) {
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
