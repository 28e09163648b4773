#include "jp2_decode.h"

#include "core/reason.h"
#include "formats/common/channel_pack.h"
#include "scene/decode_budget.h"

#include "jp2_cut.h"
#include "jp2_grid.h"
#include "jp2_index.h"
#include "jp2_session.h"
#include "jp2_stream.h"

#include <algorithm>
#include <vector>

namespace vemo::jp2 {
namespace {

// The codestream's tiles that the area meets.
std::vector<int32_t> TilesMet(const Jp2Layout& layout, const Jp2Area& area) {
  const auto column = [&](int32_t x) { return (layout.originX + x - layout.tileOriginX) / layout.tileWidth; };
  const auto row = [&](int32_t y) { return (layout.originY + y - layout.tileOriginY) / layout.tileHeight; };
  std::vector<int32_t> tiles;
  for (int32_t r = row(area.y0); r <= row(area.y1 - 1); ++r) {
    for (int32_t c = column(area.x0); c <= column(area.x1 - 1); ++c) tiles.push_back(r * layout.tilesAcross + c);
  }
  return tiles;
}

// OpenJPEG's record of a code-block with its first segments, rounded up.
constexpr std::size_t kCodeBlockBytes = 512;

// Below this many reduced pixels a cut tile decodes on one thread: OpenJPEG starts a pool of
// threads for each decode, which costs more than such a tile's code-blocks (a group of the
// smallest tiles would start one per tile).
constexpr int64_t kThreadedPixels = 128 * 128;

// One decode's question: the area at the reduction, as these bands and sample bytes.
struct Request {
  int32_t reduction;
  Jp2Area area;
  const int32_t* bands;
  int32_t bandCount, sampleBytes, threads;
};

// The decoded image as a tile of `width` x `height`; null, with the reason, when its components
// or size differ from the header's, or one is marked as opacity.
tiles::TilePtr PackImage(const opj_image_t& image, const Jp2Layout& layout, OPJ_UINT32 width, OPJ_UINT32 height,
                         const Request& request) {
  bool described = image.numcomps == static_cast<OPJ_UINT32>(layout.components);
  for (OPJ_UINT32 c = 0; described && c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    described = comp.w == width && comp.h == height && comp.data != nullptr;
  }
  if (!described) {
    component::Fail("the decoded area's components or size differ from the header's");
    return nullptr;
  }
  // OpenJPEG applies a channel definition box only as it decodes. GDAL's reading composites an
  // opacity component over the background, as views show alpha: such a file goes there.
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    if (image.comps[c].alpha != 0) {
      component::Fail("component %u is marked as opacity, which goes to GDAL", c);
      return nullptr;
    }
  }
  std::shared_ptr<tiles::Tile> tile = tiles::NewTile(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                      request.bandCount, request.sampleBytes);
  if (!tile) {
    component::Fail("out of memory for a decoded tile");
    return nullptr;
  }
  std::vector<const int32_t*> planes(image.numcomps);
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) planes[c] = image.comps[c].data;
  component::PackPlanes(planes.data(), request.bands, request.bandCount, tile.get());
  return tile;
}

// The area decoded from its codestream tiles each cut for the reduction (jp2_cut.h), pieced
// together; null when a tile does not cut or its cut does not decode.
tiles::TilePtr DecodeCut(const Jp2File& file, const Request& request, const std::vector<int32_t>& met) {
  const Jp2Layout& layout = file.layout;
  const int32_t r = request.reduction;
  const auto down = [r](int64_t v) { return (v + (int64_t{1} << r) - 1) >> r; };
  const GridRect wanted{down(int64_t{layout.originX} + request.area.x0), down(int64_t{layout.originY} + request.area.y0),
                        down(int64_t{layout.originX} + request.area.x1), down(int64_t{layout.originY} + request.area.y1)};
  std::shared_ptr<tiles::Tile> whole;
  for (int32_t t : met) {
    Jp2Cut cut;
    if (!CutTile(file, *file.cut, t, r, &cut)) return nullptr;
    const GridRect window{std::max(wanted.x0, cut.reduced.x0), std::max(wanted.y0, cut.reduced.y0),
                          std::min(wanted.x1, cut.reduced.x1), std::min(wanted.y1, cut.reduced.y1)};
    if (window.x0 >= window.x1 || window.y0 >= window.y1) continue;
    const int64_t pixels = (window.x1 - window.x0) * (window.y1 - window.y0);
    Jp2Session session;
    opj_stream_t* stream = cut.fileData.empty() ? NewMemoryStream(std::move(cut.bytes))
                                                : NewSplicedStream(file.fd, std::move(cut.bytes), cut.fileData);
    if (!session.Start(stream, layout.format,
                       pixels >= kThreadedPixels ? request.threads : 1)) {
      return nullptr;
    }
    opj_image_t* image = session.image();
    if (!opj_set_decode_area(session.codec(), image, static_cast<OPJ_INT32>(window.x0),
                             static_cast<OPJ_INT32>(window.y0), static_cast<OPJ_INT32>(window.x1),
                             static_cast<OPJ_INT32>(window.y1)) ||
        !opj_decode(session.codec(), session.stream(), image)) {
      return nullptr;
    }
    tiles::TilePtr part = PackImage(*image, layout, static_cast<OPJ_UINT32>(window.x1 - window.x0),
                                    static_cast<OPJ_UINT32>(window.y1 - window.y0), request);
    if (!part) return nullptr;
    if (met.size() == 1) return part;
    if (!whole) {
      whole = tiles::NewTile(static_cast<int32_t>(wanted.x1 - wanted.x0), static_cast<int32_t>(wanted.y1 - wanted.y0),
                             request.bandCount, request.sampleBytes);
      if (!whole) return nullptr;
    }
    tiles::CopyPixels(*part, 0, 0, whole.get(), static_cast<int32_t>(window.x0 - wanted.x0),
                      static_cast<int32_t>(window.y0 - wanted.y0), part->width, part->height);
  }
  return whole;
}

// The area decoded from the file as it is (through its index when it has one).
tiles::TilePtr DecodeAsIs(const Jp2File& file, const Request& request, const std::vector<int32_t>& met,
                          bool* undecodable) {
  const Jp2Layout& layout = file.layout;
  const Jp2Area& area = request.area;
  Jp2Session session;
  opj_stream_t* stream = file.index ? NewTileStream(file.fd, *file.index, met) : NewFileStream(file.fd, file.size);
  if (!session.Start(stream, layout.format, request.threads)) {
    if (undecodable != nullptr) *undecodable = true;
    return nullptr;
  }
  opj_image_t* image = session.image();
  if (!opj_set_decoded_resolution_factor(session.codec(), static_cast<OPJ_UINT32>(request.reduction)) ||
      !opj_set_decode_area(session.codec(), image, layout.originX + area.x0, layout.originY + area.y0,
                           layout.originX + area.x1, layout.originY + area.y1) ||
      !opj_decode(session.codec(), session.stream(), image)) {
    if (undecodable != nullptr) *undecodable = true;
    if (component::LastReason()[0] == '\0') component::Fail("OpenJPEG could not decode the area");
    return nullptr;
  }
  // The decoded image must have exactly the components and the reduced size that were asked.
  const auto width = static_cast<OPJ_UINT32>(Reduce(layout.originX, area.x1, request.reduction) -
                                             Reduce(layout.originX, area.x0, request.reduction));
  const auto height = static_cast<OPJ_UINT32>(Reduce(layout.originY, area.y1, request.reduction) -
                                              Reduce(layout.originY, area.y0, request.reduction));
  return PackImage(*image, layout, width, height, request);
}

}  // namespace

std::size_t DecodeBytes(const Jp2File& file, int32_t reduction, const Jp2Area& area) {
  const Jp2Layout& layout = file.layout;
  uint64_t tileData = file.size;
  if (file.index) {
    tileData = 0;
    for (int32_t t : TilesMet(layout, area)) {
      uint64_t bytes = 0;
      for (const ByteRange& part : file.index->tileParts.at(static_cast<std::size_t>(t))) bytes += part.length;
      tileData = std::max(tileData, bytes);
    }
  }
  const uint64_t width = static_cast<uint64_t>(Reduce(layout.originX, area.x1, reduction) -
                                               Reduce(layout.originX, area.x0, reduction));
  const uint64_t height = static_cast<uint64_t>(Reduce(layout.originY, area.y1, reduction) -
                                                Reduce(layout.originY, area.y0, reduction));
  const uint64_t samples = width * height * static_cast<uint64_t>(layout.components);
  return static_cast<std::size_t>(tileData + static_cast<uint64_t>(layout.codeBlocksPerTile) * kCodeBlockBytes +
                                  2 * samples * sizeof(int32_t));
}

tiles::TilePtr DecodeJp2Area(const Jp2File& file, int32_t reduction, const Jp2Area& area, const int32_t* bands,
                             int32_t bandCount, int32_t sampleBytes, int32_t threads, bool* undecodable) {
  const Jp2Layout& layout = file.layout;
  if (reduction < 0 || reduction >= layout.resolutions || area.x0 < 0 || area.y0 < 0 || area.x1 > layout.width ||
      area.y1 > layout.height || area.x0 >= area.x1 || area.y0 >= area.y1 || bandCount <= 0) {
    component::Fail("no such area or reduction in the image");
    return nullptr;
  }
  for (int32_t i = 0; i < bandCount; ++i) {
    if (bands[i] < 0 || bands[i] >= layout.components) {
      component::Fail("band %d is not in the image", bands[i]);
      return nullptr;
    }
  }
  component::ClearReason();
  const std::vector<int32_t> met = TilesMet(layout, area);
  if (file.index) {
    for (int32_t t : met) {
      if (!file.index->whole.at(static_cast<std::size_t>(t))) {
        if (undecodable != nullptr) *undecodable = true;
        component::Fail("the file ends before the end of codestream tile %d", t);
        return nullptr;
      }
    }
  }
  const component::DecodePass pass(DecodeBytes(file, reduction, area));
  const Request request{reduction, area, bands, bandCount, sampleBytes, threads};
  if (file.cut && file.index) {
    tiles::TilePtr tile = DecodeCut(file, request, met);
    if (tile) return tile;
    component::ClearReason();
  }
  return DecodeAsIs(file, request, met, undecodable);
}

}  // namespace vemo::jp2
