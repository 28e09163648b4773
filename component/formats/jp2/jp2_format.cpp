#include "formats/jp2/jp2_format.h"

#include "core/reason.h"
#include "formats/jp2/jp2_session.h"
#include "formats/jp2/jp2_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/shared_cache.h"

namespace vemo::component {
namespace {

std::unique_ptr<RasterBackend> OpenJp2(OpenContext& context) {
  if (context.subdataset) {
    Fail("a page or subdataset name, which goes to GDAL");
    return nullptr;
  }
  if (jp2::SniffFormat(context.head, context.headBytes) == OPJ_CODEC_UNKNOWN) {
    Fail("not a JPEG 2000 file");
    return nullptr;
  }
  bool damaged = false;
  std::unique_ptr<TileSource> tiles = OpenJp2Tiles(context.path, &damaged);
  // GDAL's JPEG 2000 driver reads through OpenJPEG too, over a stream that lets it run past the
  // codestream's end, where OpenJPEG asserts and aborts the host: data that OpenJPEG fails on
  // here is not handed to it there.
  if (damaged) context.refused = true;
  if (!tiles) return nullptr;
  return NewTiledBackend(std::move(tiles), tiles::SharedTileCache(), pool::SharedPool());
}

}  // namespace

const FormatEntry kJp2Format{"jp2", "JPEG 2000 (.jp2, .j2k) through OpenJPEG", OpenJp2};

}  // namespace vemo::component
