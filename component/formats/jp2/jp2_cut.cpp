#include "jp2_cut.h"

#include "formats/common/file_reader.h"

#include <cstring>

namespace vemo::jp2 {

struct Jp2CutHead {
  // One marker segment of the main header: its marker and the bytes after its length.
  struct Segment {
    uint16_t marker = 0;
    std::vector<unsigned char> body;
  };
  std::vector<unsigned char> prefix;   // the head up to the codestream's SOC marker, with it
  std::size_t ihdr = 0;                // where the JP2 image header's height lies in prefix; 0: none
  std::vector<Segment> segments;       // SIZ first
  TileCoding coding;
};

namespace {

constexpr uint16_t kSiz = 0xFF51, kCod = 0xFF52, kCoc = 0xFF53, kQcd = 0xFF5C, kQcc = 0xFF5D, kRgn = 0xFF5E,
                   kCrg = 0xFF63, kCom = 0xFF64, kPlt = 0xFF58, kSod = 0xFF93;

uint64_t BigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

void PutBigEndian(unsigned char* p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

void Append(std::vector<unsigned char>* out, uint64_t v, int bytes) {
  out->resize(out->size() + static_cast<std::size_t>(bytes));
  PutBigEndian(out->data() + out->size() - bytes, v, bytes);
}

// The boxes of a .jp2 head up to its codestream: where the codestream starts, and where the
// image header box's height field lies (0 when there is none).
bool FindCodestream(const std::vector<unsigned char>& head, std::size_t* start, std::size_t* ihdr) {
  const auto boxAt = [&](std::size_t at, std::size_t end, uint64_t* length, std::size_t* header) {
    if (at + 8 > end) return false;
    *length = BigEndian(head.data() + at, 4);
    *header = 8;
    if (*length == 1) {
      if (at + 16 > end) return false;
      *length = BigEndian(head.data() + at + 8, 8);
      *header = 16;
    }
    return true;
  };
  *ihdr = 0;
  for (std::size_t at = 0;;) {
    uint64_t length = 0;
    std::size_t header = 0;
    if (!boxAt(at, head.size(), &length, &header)) return false;
    const unsigned char* type = head.data() + at + 4;
    if (std::memcmp(type, "jp2c", 4) == 0) {
      *start = at + header;
      return true;
    }
    if (length < header || length > head.size() - at) return false;
    if (std::memcmp(type, "jp2h", 4) == 0) {
      for (std::size_t in = at + header; in < at + length;) {
        uint64_t inner = 0;
        std::size_t innerHeader = 0;
        if (!boxAt(in, at + length, &inner, &innerHeader) || inner < innerHeader || inner > at + length - in) {
          return false;
        }
        if (std::memcmp(head.data() + in + 4, "ihdr", 4) == 0 && inner >= innerHeader + 8) *ihdr = in + innerHeader;
        in += inner;
      }
    }
    at += length;
  }
}

// A COD's or COC's body for `reduction` levels fewer: its levels byte and precinct sizes.
std::vector<unsigned char> ReducedStyle(const std::vector<unsigned char>& body, std::size_t styleAt, bool precincts,
                                        int32_t reduction) {
  std::vector<unsigned char> out(body);
  out[styleAt] = static_cast<unsigned char>(body[styleAt] - reduction);
  if (precincts) out.resize(out.size() - static_cast<std::size_t>(reduction));
  return out;
}

// The coding style's parts of a COC body: its component, where SPcoc starts, its precinct flag.
struct CocParts {
  std::size_t component = 0, styleAt = 0;
  bool precincts = false;
};

bool ReadCoc(const std::vector<unsigned char>& body, std::size_t components, CocParts* parts) {
  const std::size_t index = components < 257 ? 1 : 2;
  if (body.size() < index + 1) return false;
  parts->component = static_cast<std::size_t>(BigEndian(body.data(), static_cast<int>(index)));
  parts->precincts = (body[index] & 1) != 0;
  parts->styleAt = index + 1;
  return parts->component < components;
}

// The tile-parts' bodies of codestream tile `t`: false when a tile-part header holds a marker
// other than a comment or packet lengths, which would code the tile otherwise than the head.
bool TileBodies(const Jp2File& file, int32_t t, std::vector<ByteRange>* bodies) {
  for (const ByteRange& part : file.index->tileParts.at(static_cast<std::size_t>(t))) {
    uint64_t at = part.offset + 12;
    const uint64_t end = part.offset + part.length;
    for (;;) {
      unsigned char marker[4];
      if (at + 2 > end || !component::ReadExactly(file.fd, at, marker, 2)) return false;
      const auto code = static_cast<uint16_t>(BigEndian(marker, 2));
      if (code == kSod) {
        bodies->push_back({at + 2, end - at - 2});
        break;
      }
      if ((code != kCom && code != kPlt) || at + 4 > end || !component::ReadExactly(file.fd, at, marker, 4)) {
        return false;
      }
      at += 2 + BigEndian(marker + 2, 2);
    }
  }
  return !bodies->empty();
}

int64_t CeilShift(int64_t v, int32_t shift) { return (v + (int64_t{1} << shift) - 1) >> shift; }

}  // namespace

std::shared_ptr<const Jp2CutHead> ReadCutHead(const Jp2File& file) {
  if (!file.index) return nullptr;
  const std::vector<unsigned char>& head = file.index->head;
  auto cut = std::make_shared<Jp2CutHead>();
  std::size_t start = 0;
  if (file.layout.format == OPJ_CODEC_JP2 && (!FindCodestream(head, &start, &cut->ihdr) || cut->ihdr == 0)) {
    return nullptr;
  }
  if (start + 2 > head.size()) return nullptr;
  cut->prefix.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(start + 2));
  const auto components = static_cast<std::size_t>(file.layout.components);
  bool cod = false;
  for (std::size_t at = start + 2; at < head.size();) {
    if (at + 4 > head.size()) return nullptr;
    const auto marker = static_cast<uint16_t>(BigEndian(head.data() + at, 2));
    const auto length = static_cast<std::size_t>(BigEndian(head.data() + at + 2, 2));
    if (length < 2 || length > head.size() - at - 2) return nullptr;
    Jp2CutHead::Segment segment{marker, {head.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                         head.begin() + static_cast<std::ptrdiff_t>(at + 2 + length)}};
    const std::vector<unsigned char>& body = segment.body;
    if (cut->segments.empty() != (marker == kSiz)) return nullptr;
    if (marker == kSiz && body.size() < 36 + 3 * components) return nullptr;
    if (marker == kCod) {
      ComponentCoding style;
      if (cod || body.size() < 5 || !ReadStyle(body.data() + 5, body.size() - 5, (body[0] & 1) != 0, &style)) {
        return nullptr;
      }
      cod = true;
      cut->coding.progression = body[1];
      cut->coding.layers = static_cast<int32_t>(BigEndian(body.data() + 2, 2));
      cut->coding.sop = (body[0] & 2) != 0;
      cut->coding.eph = (body[0] & 4) != 0;
      cut->coding.components.assign(components, style);
    } else if (marker == kCoc) {
      CocParts coc;
      if (!cod || !ReadCoc(body, components, &coc) ||
          !ReadStyle(body.data() + coc.styleAt, body.size() - coc.styleAt, coc.precincts,
                     &cut->coding.components[coc.component])) {
        return nullptr;
      }
    } else if (marker != kSiz && marker != kQcd && marker != kQcc && marker != kRgn && marker != kCrg &&
               marker != kCom) {
      return nullptr;   // progression changes, packed headers, extensions: not rewritten here
    }
    cut->segments.push_back(std::move(segment));
    at += 2 + length;
  }
  if (!cod || !ResolutionsLead(cut->coding)) return nullptr;
  return cut;
}

bool CutTile(const Jp2File& file, const Jp2CutHead& head, int32_t t, int32_t reduction, Jp2Cut* cut) {
  const Jp2Layout& layout = file.layout;
  const int32_t levels = head.coding.components.front().levels;
  if (!file.index || reduction < 0 || reduction > levels) return false;
  std::vector<ByteRange> bodies;
  if (!TileBodies(file, t, &bodies)) return false;
  const int64_t column = t % layout.tilesAcross, row = t / layout.tilesAcross;
  const GridRect tile{std::max<int64_t>(layout.tileOriginX + column * layout.tileWidth, layout.originX),
                      std::max<int64_t>(layout.tileOriginY + row * layout.tileHeight, layout.originY),
                      std::min<int64_t>(layout.tileOriginX + (column + 1) * layout.tileWidth,
                                        int64_t{layout.originX} + layout.width),
                      std::min<int64_t>(layout.tileOriginY + (row + 1) * layout.tileHeight,
                                        int64_t{layout.originY} + layout.height)};
  GridRect& reduced = cut->reduced;
  reduced = {CeilShift(tile.x0, reduction), CeilShift(tile.y0, reduction), CeilShift(tile.x1, reduction),
             CeilShift(tile.y1, reduction)};
  if (reduced.x1 <= reduced.x0 || reduced.y1 <= reduced.y0) return false;
  // At reduction 0 all of the data is kept, and it is read by the decode, not here.
  TileBody body(file.fd, reduction == 0 ? std::vector<ByteRange>{} : bodies);
  uint64_t whole = 0;
  for (const ByteRange& part : bodies) whole += part.length;
  const int64_t data = reduction == 0 ? static_cast<int64_t>(std::min<uint64_t>(whole, INT64_MAX))
                                      : LeadingPacketBytes(head.coding, tile, levels + 1 - reduction, &body);
  if (data < 0 || data > int64_t{UINT32_MAX} - 14 || (reduction > 0 && !body.Reach(static_cast<uint64_t>(data)))) {
    return false;
  }

  std::vector<unsigned char>& out = cut->bytes;
  out = head.prefix;
  if (head.ihdr != 0) {
    PutBigEndian(out.data() + head.ihdr, static_cast<uint64_t>(reduced.y1 - reduced.y0), 4);
    PutBigEndian(out.data() + head.ihdr + 4, static_cast<uint64_t>(reduced.x1 - reduced.x0), 4);
  }
  const auto components = static_cast<std::size_t>(layout.components);
  for (const Jp2CutHead::Segment& segment : head.segments) {
    std::vector<unsigned char> body = segment.body;
    if (segment.marker == kSiz) {
      // One tile, the reduced one: image and tile areas both its own.
      const uint64_t fields[] = {static_cast<uint64_t>(reduced.x1), static_cast<uint64_t>(reduced.y1),
                                 static_cast<uint64_t>(reduced.x0), static_cast<uint64_t>(reduced.y0),
                                 static_cast<uint64_t>(reduced.x1 - reduced.x0),
                                 static_cast<uint64_t>(reduced.y1 - reduced.y0),
                                 static_cast<uint64_t>(reduced.x0), static_cast<uint64_t>(reduced.y0)};
      for (std::size_t i = 0; i < 8; ++i) PutBigEndian(body.data() + 2 + 4 * i, fields[i], 4);
    } else if (segment.marker == kCod) {
      body = ReducedStyle(body, 5, (body[0] & 1) != 0, reduction);
    } else if (segment.marker == kCoc) {
      CocParts coc;
      ReadCoc(body, components, &coc);
      body = ReducedStyle(body, coc.styleAt, coc.precincts, reduction);
    }
    Append(&out, segment.marker, 2);
    Append(&out, body.size() + 2, 2);
    out.insert(out.end(), body.begin(), body.end());
  }
  // One tile-part: SOT (tile 0, part 0 of 1), SOD, the kept packets, then the end marker.
  Append(&out, 0xFF90000A0000, 6);
  Append(&out, static_cast<uint64_t>(data) + 14, 4);
  Append(&out, 0x0001FF93, 4);
  if (reduction == 0) {
    cut->fileData = std::move(bodies);
    return true;
  }
  cut->fileData.clear();
  out.insert(out.end(), body.Data(), body.Data() + data);
  Append(&out, 0xFFD9, 2);
  return true;
}

}  // namespace vemo::jp2
