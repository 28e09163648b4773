// Where the packets of a codestream tile's first resolutions end, found by reading their headers
// as OpenJPEG reads them (tag trees, pass counts, segment lengths). A decode at a reduction uses
// only those packets; where the progression puts them first, the tile's data can be cut there.
#pragma once

#include "jp2_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::jp2 {

// One component's coding style (COD or COC): its decomposition levels, code-block size and
// style, and per resolution the precinct size, as exponents of 2.
struct ComponentCoding {
  int32_t levels = 0;
  int32_t blockWidthExp = 0, blockHeightExp = 0;
  uint8_t blockStyle = 0;
  std::vector<uint8_t> precinctWidthExp, precinctHeightExp;   // levels + 1 each
};

// The coding style of a COD's or COC's SPcod part at `p` (`bytes` long), with precinct sizes
// when `precincts`; false when malformed.
bool ReadStyle(const unsigned char* p, std::size_t bytes, bool precincts, ComponentCoding* c);

inline constexpr uint8_t kLrcp = 0, kRlcp = 1, kRpcl = 2;

struct TileCoding {
  uint8_t progression = kLrcp;
  int32_t layers = 1;
  bool sop = false, eph = false;   // start of packet markers, end of packet header markers
  std::vector<ComponentCoding> components;
};

// A rectangle on the reference grid, [x0, x1) x [y0, y1).
struct GridRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A tile's packet data, its tile-parts' bodies end to end, read from the file as far as asked.
class TileBody {
 public:
  TileBody(int fd, std::vector<ByteRange> parts);
  // Makes the first `end` bytes readable; false past the data's end or when the file fails.
  bool Reach(uint64_t end);
  const unsigned char* Data() const { return bytes_.data(); }
  uint64_t Size() const { return size_; }

 private:
  int fd_;
  std::vector<ByteRange> parts_;
  uint64_t size_ = 0;
  std::vector<unsigned char> bytes_;
};

// Whether every packet of a resolution below any other comes before that other's in `coding`'s
// progression, so that the packets of the first resolutions are a prefix of the data.
bool ResolutionsLead(const TileCoding& coding);

// The bytes that the packets of the tile's resolutions below `keep` take at the start of its
// data, or -1 when the progression does not put them first, a code-block style changes how
// segments are counted, or the headers do not read (damaged data: the caller decodes as usual).
int64_t LeadingPacketBytes(const TileCoding& coding, const GridRect& tile, int32_t keep, TileBody* body);

}  // namespace vemo::jp2
