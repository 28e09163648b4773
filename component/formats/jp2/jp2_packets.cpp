#include "jp2_packets.h"

#include "formats/common/file_reader.h"

#include <algorithm>
#include <limits>

namespace vemo::jp2 {
namespace {

// Code-block styles under which a code-block's passes are not one segment per inclusion.
constexpr uint8_t kBypass = 0x01, kTerminateAll = 0x04, kHighThroughput = 0x40;
// Passes of one segment when no pass ends a segment early (OpenJPEG's bound, which it follows).
constexpr int32_t kSegmentPasses = 109;
// Bounds that no sound header reaches: zero bit-planes of a code-block, and what a tile's
// headers may set up before the reading gives up on them.
constexpr int32_t kMaxZeroPlanes = 74;
constexpr int64_t kMaxCells = int64_t{1} << 22;
constexpr uint64_t kFirstRead = 16 * 1024;

int64_t CeilDivPow2(int64_t v, int32_t shift) { return (v + (int64_t{1} << shift) - 1) >> shift; }

int32_t FloorLog2(int32_t v) {
  int32_t log = 0;
  while (v > 1) v >>= 1, ++log;
  return log;
}

// A packet header's bits: after a 0xFF byte the next holds 7; past the data, a failure.
class BitReader {
 public:
  BitReader(TileBody* body, uint64_t at) : body_(body), at_(at) {}

  uint32_t Bit() {
    if (count_ == 0) ByteIn();
    --count_;
    return (buffer_ >> count_) & 1;
  }
  uint32_t Bits(int32_t n) {
    uint32_t v = 0;
    for (int32_t i = n - 1; i >= 0; --i) v |= Bit() << i;
    return v;
  }
  void Align() {
    if ((buffer_ & 0xFF) == 0xFF) ByteIn();
    count_ = 0;
  }
  bool ok() const { return ok_; }
  uint64_t at() const { return at_; }

 private:
  void ByteIn() {
    buffer_ = (buffer_ << 8) & 0xFFFF;
    count_ = buffer_ == 0xFF00 ? 7 : 8;
    if (!body_->Reach(at_ + 1)) {
      ok_ = false;
      return;
    }
    buffer_ |= body_->Data()[at_++];
  }

  TileBody* body_;
  uint64_t at_;
  uint32_t buffer_ = 0;
  int32_t count_ = 0;
  bool ok_ = true;
};

// A tag tree over a precinct's code-blocks, built and read as OpenJPEG builds and reads it.
class TagTree {
 public:
  void Build(int32_t across, int32_t down) {
    std::vector<int32_t> wide{across}, high{down};
    int64_t nodes = 0, n = 0;
    do {
      n = int64_t{wide.back()} * high.back();
      nodes += n;
      wide.push_back((wide.back() + 1) / 2);
      high.push_back((high.back() + 1) / 2);
    } while (n > 1);
    parent_.assign(static_cast<std::size_t>(nodes), -1);
    int32_t node = 0, up = across * down, rowStart = up;
    for (std::size_t level = 0; level + 2 < wide.size(); ++level) {
      for (int32_t j = 0; j < high[level]; ++j) {
        for (int32_t k = wide[level]; --k >= 0;) {
          parent_[static_cast<std::size_t>(node++)] = up;
          if (--k >= 0) parent_[static_cast<std::size_t>(node++)] = up;
          ++up;
        }
        if ((j & 1) != 0 || j == high[level] - 1) {
          rowStart = up;
        } else {
          up = rowStart;
          rowStart += wide[level];
        }
      }
    }
    value_.assign(parent_.size(), 999);
    low_.assign(parent_.size(), 0);
  }

  void Reset() {
    std::fill(value_.begin(), value_.end(), 999);
    std::fill(low_.begin(), low_.end(), 0);
  }

  // Whether the leaf's value is below `threshold`.
  bool Decode(BitReader* bits, int32_t leaf, int32_t threshold) {
    int32_t stack[32];
    int32_t depth = 0, node = leaf;
    while (parent_[static_cast<std::size_t>(node)] >= 0 && depth < 32) {
      stack[depth++] = node;
      node = parent_[static_cast<std::size_t>(node)];
    }
    int32_t low = 0;
    for (;;) {
      const auto n = static_cast<std::size_t>(node);
      if (low > low_[n]) low_[n] = low; else low = low_[n];
      while (low < threshold && low < value_[n] && bits->ok()) {
        if (bits->Bit() != 0) value_[n] = low; else ++low;
      }
      low_[n] = low;
      if (depth == 0) break;
      node = stack[--depth];
    }
    return value_[static_cast<std::size_t>(node)] < threshold;
  }

 private:
  std::vector<int32_t> parent_, value_, low_;
};

struct Block {
  bool included = false;
  int32_t segmentPasses = 0;   // passes read into its last segment
  int32_t lengthBits = 3;
};

struct Precinct {
  int32_t across = 0, down = 0;   // code-blocks
  TagTree inclusion, zeroPlanes;
  std::vector<Block> blocks;
};

struct Band {
  bool empty = true;
  std::vector<Precinct> precincts;
};

struct Resolution {
  int64_t precincts = 0;
  std::vector<Band> bands;
};

// The precincts and code-blocks of component resolutions as OpenJPEG lays them out in a tile
// (full sampling); false when the tile is too large to read this way.
bool Layout(const ComponentCoding& c, const GridRect& tile, int32_t r, Resolution* out, int64_t* cells) {
  const int32_t level = c.levels - r;
  const int32_t pdx = c.precinctWidthExp[static_cast<std::size_t>(r)];
  const int32_t pdy = c.precinctHeightExp[static_cast<std::size_t>(r)];
  if (r > 0 && (pdx == 0 || pdy == 0)) return false;
  const int64_t rx0 = CeilDivPow2(tile.x0, level), ry0 = CeilDivPow2(tile.y0, level);
  const int64_t rx1 = CeilDivPow2(tile.x1, level), ry1 = CeilDivPow2(tile.y1, level);
  const int64_t px0 = (rx0 >> pdx) << pdx, py0 = (ry0 >> pdy) << pdy;
  const int64_t across = rx0 == rx1 ? 0 : ((CeilDivPow2(rx1, pdx) << pdx) - px0) >> pdx;
  const int64_t down = ry0 == ry1 ? 0 : ((CeilDivPow2(ry1, pdy) << pdy) - py0) >> pdy;
  out->precincts = across * down;
  *cells += out->precincts;
  if (*cells > kMaxCells) return false;
  const int64_t gx0 = r == 0 ? px0 : CeilDivPow2(px0, 1), gy0 = r == 0 ? py0 : CeilDivPow2(py0, 1);
  const int32_t gw = r == 0 ? pdx : pdx - 1, gh = r == 0 ? pdy : pdy - 1;
  const int32_t bw = std::min(c.blockWidthExp, gw), bh = std::min(c.blockHeightExp, gh);
  out->bands.resize(r == 0 ? 1 : 3);
  for (std::size_t b = 0; b < out->bands.size(); ++b) {
    const int32_t orientation = r == 0 ? 0 : static_cast<int32_t>(b) + 1;
    const int64_t xb = orientation & 1, yb = orientation >> 1;
    const int32_t shift = r == 0 ? level : level + 1;
    const int64_t bx0 = CeilDivPow2(tile.x0 - (r == 0 ? 0 : xb << level), shift);
    const int64_t by0 = CeilDivPow2(tile.y0 - (r == 0 ? 0 : yb << level), shift);
    const int64_t bx1 = CeilDivPow2(tile.x1 - (r == 0 ? 0 : xb << level), shift);
    const int64_t by1 = CeilDivPow2(tile.y1 - (r == 0 ? 0 : yb << level), shift);
    Band& band = out->bands[b];
    band.empty = bx1 == bx0 || by1 == by0;
    if (band.empty) continue;
    band.precincts.resize(static_cast<std::size_t>(out->precincts));
    for (int64_t p = 0; p < out->precincts; ++p) {
      const int64_t cx = gx0 + (p % across) * (int64_t{1} << gw), cy = gy0 + (p / across) * (int64_t{1} << gh);
      const int64_t x0 = std::max(cx, bx0), y0 = std::max(cy, by0);
      const int64_t x1 = std::min(cx + (int64_t{1} << gw), bx1), y1 = std::min(cy + (int64_t{1} << gh), by1);
      const int64_t w = ((CeilDivPow2(x1, bw) << bw) - ((x0 >> bw) << bw)) >> bw;
      const int64_t h = ((CeilDivPow2(y1, bh) << bh) - ((y0 >> bh) << bh)) >> bh;
      if (w < 0 || h < 0) return false;
      *cells += w * h;
      if (*cells > kMaxCells) return false;
      Precinct& precinct = band.precincts[static_cast<std::size_t>(p)];
      precinct.across = static_cast<int32_t>(w);
      precinct.down = static_cast<int32_t>(h);
      precinct.inclusion.Build(precinct.across, precinct.down);
      precinct.zeroPlanes.Build(precinct.across, precinct.down);
      precinct.blocks.resize(static_cast<std::size_t>(w * h));
    }
  }
  return true;
}

int32_t NumPasses(BitReader* bits) {
  if (bits->Bit() == 0) return 1;
  if (bits->Bit() == 0) return 2;
  uint32_t n = bits->Bits(2);
  if (n != 3) return static_cast<int32_t>(3 + n);
  n = bits->Bits(5);
  if (n != 31) return static_cast<int32_t>(6 + n);
  return static_cast<int32_t>(37 + bits->Bits(7));
}

// Whether the two bytes at `at` are the marker, there being room for `room` bytes.
bool MarkerAt(TileBody* body, uint64_t at, uint64_t room, unsigned char second) {
  if (body->Size() - at < room || !body->Reach(at + 2)) return false;
  return body->Data()[at] == 0xFF && body->Data()[at + 1] == second;
}

// Reads one packet's header at *at and moves *at past the packet.
bool ReadPacket(const TileCoding& coding, Resolution* res, int64_t precinct, int32_t layer, TileBody* body,
                uint64_t* at) {
  uint64_t pos = *at;
  if (coding.sop && MarkerAt(body, pos, 6, 0x91)) pos += 6;
  if (layer == 0) {
    for (Band& band : res->bands) {
      if (band.empty) continue;
      Precinct& p = band.precincts[static_cast<std::size_t>(precinct)];
      p.inclusion.Reset();
      p.zeroPlanes.Reset();
      std::fill(p.blocks.begin(), p.blocks.end(), Block{});
    }
  }
  BitReader bits(body, pos);
  uint64_t data = 0;
  if (bits.Bit() != 0) {
    for (Band& band : res->bands) {
      if (band.empty) continue;
      Precinct& p = band.precincts[static_cast<std::size_t>(precinct)];
      for (int32_t k = 0; k < static_cast<int32_t>(p.blocks.size()); ++k) {
        Block& block = p.blocks[static_cast<std::size_t>(k)];
        const bool in = block.included ? bits.Bit() != 0 : p.inclusion.Decode(&bits, k, layer + 1);
        if (!bits.ok()) return false;
        if (!in) continue;
        if (!block.included) {
          for (int32_t planes = 0; !p.zeroPlanes.Decode(&bits, k, planes); ++planes) {
            if (!bits.ok() || planes > kMaxZeroPlanes) return false;
          }
          block.lengthBits = 3;
          block.segmentPasses = 0;
        } else if (block.segmentPasses == kSegmentPasses) {
          block.segmentPasses = 0;
        }
        int32_t passes = NumPasses(&bits);
        while (bits.Bit() != 0 && bits.ok()) {
          if (++block.lengthBits > 32) return false;
        }
        do {
          const int32_t take = std::min(kSegmentPasses - block.segmentPasses, passes);
          const int32_t length = block.lengthBits + FloorLog2(take);
          if (length > 32 || !bits.ok()) return false;
          data += bits.Bits(length);
          block.segmentPasses += take;
          passes -= take;
          if (passes > 0) block.segmentPasses = 0;
        } while (passes > 0);
        block.included = true;
      }
    }
  }
  bits.Align();
  if (!bits.ok()) return false;
  pos = bits.at();
  if (coding.eph && MarkerAt(body, pos, 2, 0x92)) pos += 2;
  if (data > body->Size() - pos) return false;
  *at = pos + data;
  return true;
}

bool SamePrecincts(const TileCoding& coding) {
  const ComponentCoding& first = coding.components.front();
  return std::all_of(coding.components.begin(), coding.components.end(), [&](const ComponentCoding& c) {
    return c.precinctWidthExp == first.precinctWidthExp && c.precinctHeightExp == first.precinctHeightExp;
  });
}

}  // namespace

TileBody::TileBody(int fd, std::vector<ByteRange> parts) : fd_(fd), parts_(std::move(parts)) {
  for (const ByteRange& part : parts_) size_ += part.length;
}

bool TileBody::Reach(uint64_t end) {
  if (end <= bytes_.size()) return true;
  if (end > size_ || end > std::numeric_limits<std::size_t>::max()) return false;
  const uint64_t want = std::min({size_, std::max({end, 2 * uint64_t{bytes_.size()}, kFirstRead}),
                                  uint64_t{std::numeric_limits<std::size_t>::max()}});
  uint64_t have = bytes_.size();
  bytes_.resize(static_cast<std::size_t>(want));
  uint64_t start = 0;
  for (const ByteRange& part : parts_) {
    const uint64_t from = std::max(have, start), to = std::min(want, start + part.length);
    if (from < to) {
      if (!component::ReadExactly(fd_, part.offset + (from - start), bytes_.data() + from,
                                  static_cast<std::size_t>(to - from))) {
        bytes_.resize(static_cast<std::size_t>(have));
        return false;
      }
      have = to;
    }
    start += part.length;
  }
  return true;
}

bool ResolutionsLead(const TileCoding& coding) {
  if (coding.components.empty() || coding.layers < 1) return false;
  for (const ComponentCoding& c : coding.components) {
    if (c.levels != coding.components.front().levels ||
        (c.blockStyle & (kBypass | kTerminateAll | kHighThroughput)) != 0) {
      return false;
    }
  }
  return (coding.progression == kLrcp && coding.layers == 1) || coding.progression == kRlcp ||
         (coding.progression == kRpcl && SamePrecincts(coding));
}

int64_t LeadingPacketBytes(const TileCoding& coding, const GridRect& tile, int32_t keep, TileBody* body) {
  if (!ResolutionsLead(coding) || keep < 1 || keep > coding.components.front().levels + 1) return -1;
  const std::size_t components = coding.components.size();
  std::vector<Resolution> resolutions(components * static_cast<std::size_t>(keep));
  int64_t cells = 0;
  for (std::size_t c = 0; c < components; ++c) {
    for (int32_t r = 0; r < keep; ++r) {
      if (!Layout(coding.components[c], tile, r, &resolutions[c * static_cast<std::size_t>(keep) + r], &cells)) {
        return -1;
      }
    }
  }
  const auto at = [&](std::size_t c, int32_t r) -> Resolution& {
    return resolutions[c * static_cast<std::size_t>(keep) + static_cast<std::size_t>(r)];
  };
  uint64_t pos = 0;
  // Resolution by resolution: LRCP of one layer and RLCP take layers, then components, then
  // precincts; RPCL (precincts alike in every component) precincts, then components, then layers.
  for (int32_t r = 0; r < keep; ++r) {
    if (coding.progression == kRpcl) {
      for (int64_t p = 0; p < at(0, r).precincts; ++p) {
        for (std::size_t c = 0; c < components; ++c) {
          for (int32_t l = 0; l < coding.layers; ++l) {
            if (!ReadPacket(coding, &at(c, r), p, l, body, &pos)) return -1;
          }
        }
      }
      continue;
    }
    for (int32_t l = 0; l < coding.layers; ++l) {
      for (std::size_t c = 0; c < components; ++c) {
        for (int64_t p = 0; p < at(c, r).precincts; ++p) {
          if (!ReadPacket(coding, &at(c, r), p, l, body, &pos)) return -1;
        }
      }
    }
  }
  return static_cast<int64_t>(pos);
}

bool ReadStyle(const unsigned char* p, std::size_t bytes, bool precincts, ComponentCoding* c) {
  if (bytes < 5) return false;
  c->levels = p[0];
  c->blockWidthExp = p[1] + 2;
  c->blockHeightExp = p[2] + 2;
  c->blockStyle = p[3];
  if (c->levels > 32 || p[1] > 8 || p[2] > 8 || p[1] + p[2] > 8) return false;
  const auto resolutions = static_cast<std::size_t>(c->levels + 1);
  if (bytes != 5 + (precincts ? resolutions : 0)) return false;
  c->precinctWidthExp.assign(resolutions, 15);
  c->precinctHeightExp.assign(resolutions, 15);
  for (std::size_t r = 0; precincts && r < resolutions; ++r) {
    c->precinctWidthExp[r] = p[5 + r] & 0x0F;
    c->precinctHeightExp[r] = p[5 + r] >> 4;
  }
  return true;
}


}  // namespace vemo::jp2
