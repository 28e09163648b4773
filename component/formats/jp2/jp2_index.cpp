#include "jp2_index.h"
#include "jp2_packets.h"
#include "formats/common/file_reader.h"

#include "jp2_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vemo::jp2 {
namespace {

constexpr uint16_t kSoc = 0xFF4F, kSot = 0xFF90, kEoc = 0xFFD9, kTlm = 0xFF55, kPlm = 0xFF57, kPpm = 0xFF60;

uint64_t BigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The .jp2 file's bytes before its codestream box's contents, with that box's header rewritten
// as reaching the end of the file; *start gets where the codestream begins, *end where its box
// ends.
bool JP2Boxes(int fd, uint64_t size, std::vector<unsigned char>* head, uint64_t* start, uint64_t* end) {
  uint64_t offset = 0;
  for (int boxes = 0; boxes < 1000 && offset + 8 <= size; ++boxes) {
    unsigned char header[16];
    if (!component::ReadExactly(fd, offset, header, 8)) return false;
    uint64_t length = BigEndian(header, 4);
    uint64_t headerBytes = 8;
    if (length == 1) {
      if (offset + 16 > size || !component::ReadExactly(fd, offset + 8, header + 8, 8)) return false;
      length = BigEndian(header + 8, 8);
      headerBytes = 16;
    }
    if (std::memcmp(header + 4, "jp2c", 4) == 0) {
      head->resize(offset);
      if (offset > 0 && !component::ReadExactly(fd, 0, head->data(), offset)) return false;
      const unsigned char box[8] = {0, 0, 0, 0, 'j', 'p', '2', 'c'};
      head->insert(head->end(), box, box + 8);
      *start = offset + headerBytes;
      *end = length == 0 || length > size - offset ? size : offset + length;
      return true;
    }
    if (length == 0 || length < headerBytes || length > size - offset) return false;
    offset += length;
  }
  return false;
}

}  // namespace

std::unique_ptr<Jp2Index> IndexCodestream(int fd, uint64_t size, OPJ_CODEC_FORMAT format, int32_t tileCount) {
  auto index = std::make_unique<Jp2Index>();
  uint64_t offset = 0, end = size;
  if (format == OPJ_CODEC_JP2 && !JP2Boxes(fd, size, &index->head, &offset, &end)) return nullptr;
  unsigned char marker[12];
  if (!component::ReadExactly(fd, offset, marker, 2) || BigEndian(marker, 2) != kSoc) return nullptr;
  index->head.insert(index->head.end(), marker, marker + 2);
  offset += 2;
  // Main header segments up to the first tile-part.
  for (;;) {
    if (!component::ReadExactly(fd, offset, marker, 4)) return nullptr;
    const auto code = static_cast<uint16_t>(BigEndian(marker, 2));
    if (code == kSot) break;
    const uint64_t length = BigEndian(marker + 2, 2);
    if ((code >> 8) != 0xFF || code == kPpm || length < 2 || offset + 2 + length > size) return nullptr;
    if (code != kTlm && code != kPlm) {
      const std::size_t at = index->head.size();
      index->head.resize(at + 2 + length);
      if (!component::ReadExactly(fd, offset, index->head.data() + at, 2 + length)) return nullptr;
    }
    offset += 2 + length;
  }
  const auto tiles = static_cast<std::size_t>(tileCount);
  index->tileParts.resize(tiles);
  std::vector<uint64_t> partsStated(tiles, 0);   // TNsot: 0 when the codestream does not say
  // Tile-parts, each SOT Lsot Isot Psot TPsot TNsot, until the end marker or the end of the
  // codestream's box or file.
  for (;;) {
    if (offset + 2 > end) {
      index->truncated = true;
      break;
    }
    if (!component::ReadExactly(fd, offset, marker, 2)) return nullptr;
    const auto code = static_cast<uint16_t>(BigEndian(marker, 2));
    if (code == kEoc) break;
    if (code == kSot && offset + 12 > end) {
      index->truncated = true;
      break;
    }
    if (code != kSot || !component::ReadExactly(fd, offset, marker, 12) || BigEndian(marker + 2, 2) != 10) return nullptr;
    const uint64_t tile = BigEndian(marker + 4, 2);
    const uint64_t length = BigEndian(marker + 6, 4);
    if (tile >= tiles || length < 14) return nullptr;
    if (length > end - offset) {
      // The codestream (the file, or its box) ends inside this tile-part: the tile is cut, and
      // those after it are missing.
      index->truncated = true;
      partsStated[tile] = UINT64_MAX;
      break;
    }
    index->tileParts[tile].push_back({offset, length});
    if (marker[11] != 0) partsStated[tile] = marker[11];
    offset += length;
  }
  // In a codestream that ends where it should, OpenJPEG judges each tile itself.
  index->whole.assign(tiles, true);
  for (std::size_t t = 0; index->truncated && t < tiles; ++t) {
    const std::size_t parts = index->tileParts[t].size();
    index->whole[t] = parts > 0 && (partsStated[t] == 0 || partsStated[t] == parts);
  }
  return index;
}

bool MainCodingStyle(int fd, uint64_t size, OPJ_CODEC_FORMAT format, ComponentCoding* style) {
  std::vector<unsigned char> head;
  uint64_t offset = 0, end = size;
  if (format == OPJ_CODEC_JP2 && !JP2Boxes(fd, size, &head, &offset, &end)) return false;
  unsigned char marker[4];
  if (!component::ReadExactly(fd, offset, marker, 2) || BigEndian(marker, 2) != kSoc) return false;
  offset += 2;
  constexpr uint16_t kCod = 0xFF52;
  for (int segments = 0; segments < 1024 && offset + 4 <= end; ++segments) {
    if (!component::ReadExactly(fd, offset, marker, 4)) return false;
    const auto code = static_cast<uint16_t>(BigEndian(marker, 2));
    const uint64_t length = BigEndian(marker + 2, 2);
    if (code == kSot || length < 2 || length > end - offset - 2) return false;
    if (code == kCod) {
      std::vector<unsigned char> body(static_cast<std::size_t>(length - 2));
      if (body.size() < 5 || !component::ReadExactly(fd, offset + 4, body.data(), body.size())) return false;
      return ReadStyle(body.data() + 5, body.size() - 5, (body[0] & 1) != 0, style);
    }
    offset += 2 + length;
  }
  return false;
}

bool CodestreamEndsInItsBox(int fd, uint64_t size) {
  std::vector<unsigned char> head;
  uint64_t start = 0, end = 0;
  if (!JP2Boxes(fd, size, &head, &start, &end)) return false;
  if (end == size) return true;
  unsigned char marker[2];
  return end >= start + 2 && component::ReadExactly(fd, end - 2, marker, 2) && BigEndian(marker, 2) == kEoc;
}

namespace {

// Pieces of the made-up codestream, each from memory or from the file, end to end.
struct Piece {
  const unsigned char* bytes = nullptr;   // or null: from the file
  uint64_t fileOffset = 0;
  uint64_t length = 0;
};

struct TileCursor : StreamCursor {
  int fd = -1;
  std::vector<unsigned char> head;   // when the stream's own, not the index's
  std::vector<Piece> pieces;
  std::vector<uint64_t> starts;   // where each piece begins in the stream
};

TileCursor* AsTile(void* user) { return static_cast<TileCursor*>(static_cast<StreamCursor*>(user)); }

const unsigned char kEndMarker[2] = {0xFF, 0xD9};

OPJ_SIZE_T ReadPieces(void* buffer, OPJ_SIZE_T bytes, void* user) {
  TileCursor* c = AsTile(user);
  if (c->position >= c->size) return static_cast<OPJ_SIZE_T>(-1);
  auto* out = static_cast<unsigned char*>(buffer);
  OPJ_SIZE_T done = 0;
  auto piece = static_cast<std::size_t>(std::upper_bound(c->starts.begin(), c->starts.end(), c->position) -
                                        c->starts.begin()) - 1;
  while (done < bytes && c->position < c->size) {
    const Piece& p = c->pieces[piece];
    const uint64_t within = c->position - c->starts[piece];
    const auto take = static_cast<std::size_t>(std::min<uint64_t>(bytes - done, p.length - within));
    if (p.bytes != nullptr) {
      std::memcpy(out + done, p.bytes + within, take);
    } else if (!component::ReadExactly(c->fd, p.fileOffset + within, out + done, take)) {
      break;
    }
    done += take;
    c->position += take;
    ++piece;
  }
  return done > 0 ? done : static_cast<OPJ_SIZE_T>(-1);
}

void FreePieces(void* user) { delete AsTile(user); }

// A stream of the cursor's head, the file's ranges and an end-of-codestream marker.
opj_stream_t* NewPieceStream(TileCursor* cursor, const unsigned char* head, std::size_t headBytes,
                             const std::vector<ByteRange>& ranges) {
  try {
    cursor->pieces.push_back({head, 0, headBytes});
    for (const ByteRange& r : ranges) cursor->pieces.push_back({nullptr, r.offset, r.length});
    cursor->pieces.push_back({kEndMarker, 0, sizeof kEndMarker});
    for (const Piece& p : cursor->pieces) {
      cursor->starts.push_back(cursor->size);
      cursor->size += p.length;
    }
  } catch (...) {
    delete cursor;
    return nullptr;
  }
  // Tile data is read straight into OpenJPEG's memory; the buffer serves headers only.
  return NewCursorStream(cursor, ReadPieces, FreePieces);
}

}  // namespace

opj_stream_t* NewTileStream(int fd, const Jp2Index& index, const std::vector<int32_t>& tiles) {
  auto* cursor = new (std::nothrow) TileCursor;
  if (cursor == nullptr) return nullptr;
  cursor->fd = fd;
  std::vector<ByteRange> ranges;
  try {
    for (int32_t t : tiles) {
      const std::vector<ByteRange>& parts = index.tileParts.at(static_cast<std::size_t>(t));
      ranges.insert(ranges.end(), parts.begin(), parts.end());
    }
  } catch (...) {
    delete cursor;
    return nullptr;
  }
  return NewPieceStream(cursor, index.head.data(), index.head.size(), ranges);
}

opj_stream_t* NewSplicedStream(int fd, std::vector<unsigned char> head, const std::vector<ByteRange>& ranges) {
  auto* cursor = new (std::nothrow) TileCursor;
  if (cursor == nullptr) return nullptr;
  cursor->fd = fd;
  cursor->head = std::move(head);
  return NewPieceStream(cursor, cursor->head.data(), cursor->head.size(), ranges);
}

}  // namespace vemo::jp2
