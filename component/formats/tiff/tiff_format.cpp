#include "formats/tiff/tiff_format.h"

#include "core/reason.h"
#ifdef VEMO_WITH_GDAL
#include "formats/gdal/gdal_backend.h"
#endif
#include "formats/tiff/tiff_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/shared_cache.h"

#include <cstring>

namespace vemo::component {
namespace {

// Classic TIFF or BigTIFF, either byte order.
bool IsTiff(const OpenContext& context) {
  static const unsigned char kMarks[][4] = {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
  if (context.headBytes < 4) return false;
  for (const auto& mark : kMarks) {
    if (std::memcmp(context.head, mark, 4) == 0) return true;
  }
  return false;
}

std::unique_ptr<RasterBackend> OpenTiff(OpenContext& context) {
  if (context.subdataset) {
    Fail("a page or subdataset name, which goes to GDAL");
    return nullptr;
  }
  if (!IsTiff(context)) {
    Fail("not a TIFF file");
    return nullptr;
  }
#ifndef VEMO_WITH_GDAL
  // No GDAL to check or describe the file (Windows): libtiff does both, and reads strips too.
  std::unique_ptr<TileSource> direct = OpenTiffDirect(context.path);
  if (!direct) return nullptr;
  return NewTiledBackend(std::move(direct), tiles::SharedTileCache(), pool::SharedPool());
#else
  std::unique_ptr<RasterBackend> gdal = OpenGdalBackend(context.path);
  if (!gdal) {
    AddContext("GDAL's check of the TIFF");
    return nullptr;
  }
  std::unique_ptr<TileSource> tiles = OpenTiffTiles(context.path, gdal->Info());
  if (!tiles) {
    context.checked = std::move(gdal);
    return nullptr;
  }
  return NewTiledBackend(std::move(tiles), tiles::SharedTileCache(), pool::SharedPool());
#endif
}

}  // namespace

#ifdef VEMO_WITH_GDAL
const FormatEntry kTiffFormat{"tiff", "tiled TIFF and BigTIFF with internal overviews, through libtiff", OpenTiff};
#else
const FormatEntry kTiffFormat{"tiff", "tiled and striped TIFF and BigTIFF with internal overviews, through libtiff",
                              OpenTiff};
#endif

}  // namespace vemo::component
