#include "jp2_file.h"

#include "core/file_io.h"
#include "core/reason.h"
#include "formats/common/file_reader.h"

#include "jp2_cut.h"
#include "jp2_grid.h"
#include "jp2_index.h"
#include "jp2_packets.h"
#include "jp2_decode.h"
#include "jp2_session.h"
#include "jp2_stream.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vemo::jp2 {
namespace {

// OpenJPEG sets up every code-block of a codestream tile whenever it decodes any part of it, at
// any reduction: a tile of 2.8 Mi code-blocks took it over 2 GB. A tile of more than this many is
// not decoded: 1 Mi, which still admits single-tile RGB images of 35000 x 35000 pixels in
// 64 x 64 code-blocks. A header alone can declare far more (a tile of 2^31 rows).
constexpr int64_t kMaxTileCodeBlocks = int64_t{1} << 20;

// The code-blocks of a tile, every component coded as `style` says: each resolution's sub-bands
// in code-blocks no larger than its precincts allow (precincts of a few pixels make code-blocks
// of a few pixels, which OpenJPEG sets up one by one).
int64_t CodeBlocksPerTile(const opj_image_t& image, const opj_codestream_info_v2_t& info,
                          const ComponentCoding& style) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0) return 0;
  const int64_t tileWidth = std::min<int64_t>(info.tdx, int64_t{image.x1} - image.x0);
  const int64_t tileHeight = std::min<int64_t>(info.tdy, int64_t{image.y1} - image.y0);
  const auto resolutions = static_cast<int32_t>(style.precinctWidthExp.size());
  int64_t perComponent = 0;
  for (int32_t r = 0; r < resolutions; ++r) {
    const int32_t halvings = std::min(r == 0 ? resolutions - 1 : resolutions - r, 62);
    const int64_t bandWidth = std::max<int64_t>(1, (tileWidth + (int64_t{1} << halvings) - 1) >> halvings);
    const int64_t bandHeight = std::max<int64_t>(1, (tileHeight + (int64_t{1} << halvings) - 1) >> halvings);
    // A sub-band of resolutions past the first takes half its resolution's precinct.
    const int32_t inBand = r == 0 ? 0 : 1;
    const int32_t across = std::min<int32_t>(style.blockWidthExp, std::max(0, style.precinctWidthExp[r] - inBand));
    const int32_t down = std::min<int32_t>(style.blockHeightExp, std::max(0, style.precinctHeightExp[r] - inBand));
    perComponent += (r == 0 ? 1 : 3) * ((bandWidth >> across) + 1) * ((bandHeight >> down) + 1);
  }
  return perComponent * info.nbcomps;
}

// The code-blocks of a tile from OpenJPEG's account of the components' code-block sizes, when
// the main header's coding style cannot be read.
int64_t CodeBlocksPerTile(const opj_image_t& image, const opj_codestream_info_v2_t& info) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0) return 0;
  const int64_t tileWidth = std::min<int64_t>(info.tdx, int64_t{image.x1} - image.x0);
  const int64_t tileHeight = std::min<int64_t>(info.tdy, int64_t{image.y1} - image.y0);
  const opj_tccp_info_t* components = info.m_default_tile_info.tccp_info;
  if (components == nullptr) return 0;
  int64_t blocks = 0;
  for (OPJ_UINT32 c = 0; c < info.nbcomps; ++c) {
    const int64_t across = (tileWidth >> components[c].cblkw) + 1, down = (tileHeight >> components[c].cblkh) + 1;
    blocks += across * down;
  }
  return blocks;
}

bool ReadLayout(const Jp2Session& session, Jp2Layout* layout) {
  const opj_image_t* image = session.image();
  if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 > INT32_MAX ||
      image->y1 > INT32_MAX) {
    return component::Fail("the image area is empty or too large");
  }
  const opj_image_comp_t& first = image->comps[0];
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.dx != 1 || comp.dy != 1) return component::Fail("subsampled components go to GDAL");
    if (comp.sgnd != 0) return component::Fail("signed components go to GDAL");
    if (comp.prec != first.prec || comp.prec == 0 || comp.prec > 16) {
      return component::Fail("components of mixed or over 16-bit precision go to GDAL");
    }
  }
  if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC) {
    return component::Fail("YCC colour spaces go to GDAL");
  }
  opj_codestream_info_v2_t* info = opj_get_cstr_info(session.codec());
  if (info == nullptr) return component::Fail("OpenJPEG gave no codestream information");
  layout->originX = static_cast<int32_t>(image->x0);
  layout->originY = static_cast<int32_t>(image->y0);
  layout->width = static_cast<int32_t>(image->x1 - image->x0);
  layout->height = static_cast<int32_t>(image->y1 - image->y0);
  layout->components = static_cast<int32_t>(image->numcomps);
  layout->precision = static_cast<int32_t>(first.prec);
  layout->tileOriginX = static_cast<int32_t>(info->tx0);
  layout->tileOriginY = static_cast<int32_t>(info->ty0);
  layout->tileWidth = static_cast<int32_t>(info->tdx);
  layout->tileHeight = static_cast<int32_t>(info->tdy);
  layout->tilesAcross = static_cast<int32_t>(info->tw);
  layout->tilesDown = static_cast<int32_t>(info->th);
  OPJ_UINT32 resolutions = 0;
  if (info->m_default_tile_info.tccp_info != nullptr) {
    resolutions = info->m_default_tile_info.tccp_info[0].numresolutions;
    for (OPJ_UINT32 c = 1; c < info->nbcomps; ++c) {
      resolutions = std::min(resolutions, info->m_default_tile_info.tccp_info[c].numresolutions);
    }
  }
  opj_destroy_cstr_info(&info);
  layout->resolutions = static_cast<int32_t>(resolutions);
  if (layout->tileWidth <= 0 || layout->tileHeight <= 0 || layout->tilesAcross <= 0 || layout->tilesDown <= 0 ||
      layout->resolutions <= 0) {
    return component::Fail("the codestream's tiling or resolution count is invalid");
  }
  // An image a few pixels across placed off the reference grid's origin has no rows or columns
  // at its coarsest reductions: there is nothing to decode there, so the levels end before them.
  while (layout->resolutions > 1 && (Reduce(layout->originX, layout->width, layout->resolutions - 1) == 0 ||
                                     Reduce(layout->originY, layout->height, layout->resolutions - 1) == 0)) {
    --layout->resolutions;
  }
  return true;
}

// The fewest packets a tile of the main header's coding style holds: one a layer, resolution and
// component (a resolution has at least one precinct).
uint64_t PacketsPerTile(const opj_codestream_info_v2_t& info) {
  const opj_tccp_info_t* components = info.m_default_tile_info.tccp_info;
  if (components == nullptr) return 0;
  uint64_t packets = 0;
  for (OPJ_UINT32 c = 0; c < info.nbcomps; ++c) {
    packets += uint64_t{info.m_default_tile_info.numlayers} * components[c].numresolutions;
  }
  return packets;
}

// Whether OpenJPEG may set up the codestream's tiles at all, whatever reads the file with it:
// every tile has a tile-part of at least an SOT and an SOD marker (14 bytes) in the file, and
// OpenJPEG keeps a record of some kilobytes per tile for each codec a reader opens; every packet
// takes at least a byte, while OpenJPEG's work for a tile grows with the packets it declares (a
// file of 1280 bytes declaring 253 layers took seconds a block).
bool TilesWithinBound(const Jp2Session& session, int fd, uint64_t fileSize, OPJ_CODEC_FORMAT format,
                      int64_t* codeBlocksPerTile) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(session.codec());
  if (info == nullptr) return component::Fail("OpenJPEG gave no codestream information");
  const uint64_t tiles = uint64_t{info->tw} * info->th;
  ComponentCoding style;
  const int64_t codeBlocks = MainCodingStyle(fd, fileSize, format, &style)
                                 ? CodeBlocksPerTile(*session.image(), *info, style)
                                 : CodeBlocksPerTile(*session.image(), *info);
  const uint64_t packets = PacketsPerTile(*info);
  opj_destroy_cstr_info(&info);
  *codeBlocksPerTile = codeBlocks;
  if (tiles * 14 > fileSize) {
    return component::Fail("the codestream declares %llu tiles, more than the file's %llu bytes can hold",
                           static_cast<unsigned long long>(tiles), static_cast<unsigned long long>(fileSize));
  }
  if (tiles > 0 && packets > fileSize / tiles) {
    return component::Fail("the codestream declares %llu packets a tile in %llu tiles, more than the file's %llu "
                           "bytes can hold",
                           static_cast<unsigned long long>(packets), static_cast<unsigned long long>(tiles),
                           static_cast<unsigned long long>(fileSize));
  }
  if (codeBlocks > kMaxTileCodeBlocks) {
    return component::Fail("a codestream tile of %lld code-blocks is more than a decode may set up",
                           static_cast<long long>(codeBlocks));
  }
  return true;
}

// Codestream tile t's area, or, where that is empty at the reduction, the first cell of the
// reduction's grid.
Jp2Area TileArea(const Jp2Layout& layout, int32_t t, int32_t reduction) {
  const Jp2Area area = CodestreamTileArea(layout, t);
  if (Reduce(layout.originX, area.x1, reduction) > Reduce(layout.originX, area.x0, reduction) &&
      Reduce(layout.originY, area.y1, reduction) > Reduce(layout.originY, area.y0, reduction)) {
    return area;
  }
  const Jp2Grid grid = GridAt(layout, reduction);
  return {grid.xImage[0], grid.yImage[0], grid.xImage[1], grid.yImage[1]};
}

// Decodes one codestream tile at the coarsest reduction, the first that the file holds whole or
// else the last: the file's data can be read and comes out with the components its header
// promised (a palette or another colour transform would not). One damaged or missing tile does
// not refuse the file; its decodes fail alone. *undecodable tells a failure of OpenJPEG on the
// data (or a file that holds no whole tile) from a result other than described.
bool Probe(const Jp2File& file, bool* undecodable) {
  const Jp2Layout& layout = file.layout;
  const int32_t reduction = layout.resolutions - 1;
  const int32_t count = layout.tilesAcross * layout.tilesDown;
  int32_t first = 0, last = count - 1;
  *undecodable = false;
  if (file.index) {
    const std::vector<bool>& whole = file.index->whole;
    while (first < count && !whole[static_cast<std::size_t>(first)]) ++first;
    while (last > first && !whole[static_cast<std::size_t>(last)]) --last;
    if (first == count) {
      *undecodable = true;
      return component::Fail("the file holds no whole codestream tile");
    }
  }
  std::vector<int32_t> bands(static_cast<std::size_t>(layout.components));
  std::iota(bands.begin(), bands.end(), 0);
  for (const int32_t t : {first, last}) {
    bool failed = false;
    if (DecodeJp2Area(file, reduction, TileArea(layout, t, reduction), bands.data(), layout.components,
                      SampleBytesOf(layout), 1, &failed) != nullptr) {
      *undecodable = false;
      return true;
    }
    *undecodable = *undecodable || failed;
    if (t == last) break;
  }
  component::AddContext("the coarsest resolution does not decode as described");
  return false;
}

}  // namespace

Jp2File::~Jp2File() {
  if (fd >= 0) component::CloseFile(fd);
}

int32_t SampleBytesOf(const Jp2Layout& layout) { return layout.precision <= 8 ? 1 : 2; }

std::unique_ptr<Jp2File> OpenJp2File(const char* path, bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  if (path == nullptr) return nullptr;
  auto file = std::make_unique<Jp2File>();
  file->fd = component::OpenForReading(path);
  if (file->fd < 0 || !component::RegularFileSize(file->fd, &file->size)) {
    component::Fail("cannot open the file");
    return nullptr;
  }
  unsigned char head[12];
  file->layout.format = component::ReadExactly(file->fd, 0, head, sizeof head) ? SniffFormat(head, sizeof head) : OPJ_CODEC_UNKNOWN;
  if (file->layout.format == OPJ_CODEC_UNKNOWN) {
    component::Fail("not a JPEG 2000 file");
    return nullptr;
  }
  {
    Jp2Session session;
    int64_t codeBlocks = 0;
    if (!session.Start(NewFileStream(file->fd, file->size), file->layout.format, 1) ||
        !TilesWithinBound(session, file->fd, file->size, file->layout.format, &codeBlocks)) {
      if (damaged != nullptr) *damaged = true;
      component::AddContext("JPEG 2000 header");
      return nullptr;
    }
    if (!ReadLayout(session, &file->layout)) {
      // The file goes to GDAL's driver, whose stream does not stop at the codestream box's end.
      if (damaged != nullptr && file->layout.format == OPJ_CODEC_JP2 &&
          !CodestreamEndsInItsBox(file->fd, file->size)) {
        *damaged = true;
        component::AddContext("the codestream box does not end with the codestream");
      }
      component::AddContext("JPEG 2000 header");
      return nullptr;
    }
    file->layout.codeBlocksPerTile = codeBlocks;
  }
  // The probe decodes through the index too: an index that OpenJPEG does not follow is dropped.
  file->index = IndexCodestream(file->fd, file->size, file->layout.format,
                                file->layout.tilesAcross * file->layout.tilesDown);
  bool undecodable = false;
  if (file->index && Probe(*file, &undecodable)) {
    file->cut = ReadCutHead(*file);
    return file;
  }
  // A codestream that the end of the file cuts short is read through its index only: read whole,
  // OpenJPEG fails every decode at the cut (and GDAL's driver lets it run past the end).
  if (file->index && file->index->truncated) {
    if (damaged != nullptr) *damaged = true;
    return nullptr;
  }
  if (file->index) component::Trace("jp2: the tile-part index does not decode: decodes read the whole codestream");
  file->index.reset();
  if (!Probe(*file, &undecodable)) {
    if (damaged != nullptr) *damaged = undecodable;
    return nullptr;
  }
  return file;
}

}  // namespace vemo::jp2
