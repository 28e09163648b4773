#include "formats/jp2/jp2_format.h"

#include "core/reason.h"
#include "formats/jp2/jp2_session.h"
#include "formats/jp2/jp2_tiles.h"
#include "scene/pool/work_pool.h"
#include "scene/tiled_backend.h"
#include "scene/tiles/shared_cache.h"

#include <cstring>

namespace vemo::component {
namespace {

std::unique_ptr<RasterBackend> OpenJp2(OpenContext& context) {
  if (context.subdataset) {
    Fail("a page or subdataset name, which goes to GDAL");
    return nullptr;
  }
  if (jp2::SniffFormat(context.head, context.headBytes) == OPJ_CODEC_UNKNOWN) {
    // GDAL's driver takes a file for JPEG 2000 on the signature box's type alone and hands
    // OpenJPEG whatever follows, over its lax stream: a damaged signature box is kept from it.
    if (context.headBytes >= 8 && std::memcmp(context.head + 4, "jP  ", 4) == 0) {
      context.refused = true;
      Fail("the JPEG 2000 signature box is damaged");
      return nullptr;
    }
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
