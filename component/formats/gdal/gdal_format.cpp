#include "formats/gdal/gdal_format.h"

#include "core/reason.h"
#include "formats/gdal/gdal_backend.h"
#include "formats/gdal/gdal_drivers.h"
#include "formats/gdal/gdal_library.h"
#include "formats/gdal/gdal_subdatasets.h"
#include "formats/gdal/gdal_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/shared_cache.h"

namespace vemo::component {
namespace {

std::unique_ptr<RasterBackend> OpenGdal(OpenContext& context) {
  std::unique_ptr<RasterBackend> gdal = context.checked ? std::move(context.checked) : OpenGdalBackend(context.path);
  if (!gdal) return nullptr;
  pool::WorkPool& pool = pool::SharedPool();
  gdal->PrepareThreads(pool);
  if (gdal->Info().tileSampleBytes == 0) {
    Trace("gdal: samples are not unsigned 8 or 16 bits, or deeper ones are masked: read without the tile cache");
    return gdal;
  }
  return NewTiledBackend(NewGdalTiles(std::move(gdal)), tiles::SharedTileCache(), pool);
}

std::string Drivers() {
  EnsureGdal();
  return LocalDriverList();
}

}  // namespace

const FormatEntry kGdalFormat{"gdal", "every local raster format GDAL reads", OpenGdal, Drivers, ListSubdatasets};

}  // namespace vemo::component
