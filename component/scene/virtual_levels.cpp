#include "scene/virtual_levels.h"

#include "core/reason.h"

#include <algorithm>
#include <bit>
#include <new>

namespace vemo::component {

std::vector<LevelSize> VirtualLevelSizes(LevelSize smallest) {
  std::vector<LevelSize> sizes;
  for (LevelSize s = smallest; std::max(s.width, s.height) > 2 * kVirtualFloor;) {
    // Halving rounds up; done as w - w / 2 so that a side of INT32_MAX cannot overflow.
    s = {s.width - s.width / 2, s.height - s.height / 2};
    sizes.push_back(s);
  }
  return sizes;
}

namespace {

// Virtual tiles of a striped source span the level's width, since a strip decodes whole for any
// part of it; those of a tiled one are squares of a few of its tiles. Either way a tile has at
// most kTilePixels, so that the tiles of a view spread over the workers.
constexpr int32_t kTiledSide = 1024;
constexpr int32_t kTileRows = 64;
constexpr int64_t kTilePixels = int64_t{1} << 20;

tiles::TileGrid VirtualGrid(LevelSize size, bool striped) {
  const int32_t width = striped ? size.width : std::min(size.width, kTiledSide);
  const int64_t rows = std::bit_floor(static_cast<uint64_t>(std::max<int64_t>(1, kTilePixels / width)));
  return tiles::UniformGrid(size.width, size.height, width, static_cast<int32_t>(std::min<int64_t>(kTileRows, rows)));
}

// Sums boxes of 2^shift x 2^shift source pixels into one row of virtual pixels.
class BoxRow {
 public:
  BoxRow(int32_t sourceWidth, int32_t channels, int32_t shift)
      : sourceWidth_(sourceWidth), channels_(channels), shift_(shift),
        sums_(static_cast<size_t>(((int64_t{sourceWidth} + (int64_t{1} << shift) - 1) >> shift) * channels), 0) {}

  template <typename T>
  void Add(const T* row) {
    const int32_t c = channels_;
    for (int32_t x = 0; x < sourceWidth_; ++x) {
      uint64_t* sum = sums_.data() + static_cast<size_t>((x >> shift_) * c);
      const T* in = row + static_cast<ptrdiff_t>(x) * c;
      for (int32_t i = 0; i < c; ++i) sum[i] += in[i];
    }
  }

  // Writes the averages of boxes `rows` source rows tall (the last box of a row may be narrower)
  // and starts the next row.
  template <typename T>
  void Flush(int32_t rows, T* out) {
    const int32_t box = 1 << shift_, c = channels_;
    const auto width = static_cast<int32_t>(sums_.size()) / c;
    for (int32_t v = 0; v < width; ++v) {
      const uint64_t n = static_cast<uint64_t>(rows) * static_cast<uint64_t>(std::min(box, sourceWidth_ - (v << shift_)));
      for (int32_t i = 0; i < c; ++i) {
        uint64_t& sum = sums_[static_cast<size_t>(v * c + i)];
        out[v * c + i] = static_cast<T>((sum + n / 2) / n);
        sum = 0;
      }
    }
  }

 private:
  int32_t sourceWidth_, channels_, shift_;
  std::vector<uint64_t> sums_;
};

class VirtualLevels final : public TileSource {
 public:
  VirtualLevels(std::unique_ptr<TileSource> source, const std::vector<LevelSize>& sizes)
      : source_(std::move(source)), info_(source_->Info()),
        base_(static_cast<int32_t>(info_.levels.size()) - 1) {
    const LevelSize smallest = info_.levels.back();
    const bool striped = static_cast<size_t>(base_) < info_.blocks.size() &&
                         info_.blocks[static_cast<size_t>(base_)].width >= smallest.width;
    for (const LevelSize& size : sizes) {
      grids_.push_back(VirtualGrid(size, striped));
      info_.levels.push_back(size);
      ++info_.virtualLevels;
      if (info_.blocks.size() + 1 == info_.levels.size()) {
        info_.blocks.push_back({grids_.back().xEdges[1], grids_.back().yEdges[1]});
      }
    }
  }

  const RasterInfo& Info() const override { return info_; }

  const tiles::TileGrid& Grid(int32_t level) const override {
    return level <= base_ ? source_->Grid(level) : grids_.at(static_cast<size_t>(level - base_ - 1));
  }

  tiles::TilePtr DecodeTile(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount,
                            int32_t threads) override {
    if (level <= base_) return source_->DecodeTile(level, column, row, bands, bandCount, threads);
    const tiles::TileGrid& grid = Grid(level);
    const auto c = static_cast<size_t>(column), r = static_cast<size_t>(row);
    const PixelArea area{grid.xEdges.at(c), grid.yEdges.at(r), grid.xEdges.at(c + 1), grid.yEdges.at(r + 1)};
    tiles::TilePtr tile;
    try {
      tile = SampleBytes() == 1 ? Reduce<uint8_t>(level, area, bands, bandCount, threads)
                                : Reduce<uint16_t>(level, area, bands, bandCount, threads);
    } catch (const std::bad_alloc&) {
      Fail("out of memory");
    }
    if (!tile) AddContext("tile %d,%d of virtual level %d", column, row, level);
    return tile;
  }

  tiles::TilePtr DecodeArea(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                            int32_t threads) override {
    if (level <= base_) return source_->DecodeArea(level, area, bands, bandCount, threads);
    return TileSource::DecodeArea(level, area, bands, bandCount, threads);
  }

  int64_t DecodeGroup(int32_t level, int32_t column, int32_t row) const override {
    return level <= base_ ? source_->DecodeGroup(level, column, row) : -1;
  }

  double DecodeWork(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1) const override {
    return level <= base_ ? source_->DecodeWork(level, c0, r0, c1, r1) : TileSource::DecodeWork(level, c0, r0, c1, r1);
  }

  tiles::TilePtr DecodeCells(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1, const int32_t* bands,
                             int32_t bandCount, int32_t threads) override {
    if (level <= base_) return source_->DecodeCells(level, c0, r0, c1, r1, bands, bandCount, threads);
    return TileSource::DecodeCells(level, c0, r0, c1, r1, bands, bandCount, threads);
  }

 private:
  template <typename T>
  tiles::TilePtr Reduce(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                        int32_t threads) {
    const int32_t shift = level - base_;
    const LevelSize source = info_.levels[static_cast<size_t>(base_)];
    const int32_t sx0 = area.x0 << shift, sx1 = std::min(source.width, area.x1 << shift);
    const int32_t sy0 = area.y0 << shift, sy1 = std::min(source.height, area.y1 << shift);
    std::shared_ptr<tiles::Tile> out = tiles::NewTile(area.x1 - area.x0, area.y1 - area.y0, bandCount, sizeof(T));
    if (!out) {
      Fail("out of memory for a decoded tile");
      return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(sx1 - sx0) * static_cast<size_t>(bandCount) * sizeof(T);
    const auto bandRows =
        static_cast<int32_t>(std::bit_floor(std::clamp<size_t>(kVirtualBandBytes / rowBytes, 1, size_t{1} << 30)));
    BoxRow sums(sx1 - sx0, bandCount, shift);
    for (int32_t y0 = sy0; y0 < sy1; y0 += bandRows) {
      const int32_t y1 = std::min(sy1, y0 + bandRows);
      const tiles::TilePtr band = source_->DecodeArea(base_, {sx0, y0, sx1, y1}, bands, bandCount, threads);
      if (!band) return nullptr;
      for (int32_t y = y0; y < y1; ++y) {
        sums.Add(reinterpret_cast<const T*>(band->Row(y - y0)));
        const int32_t boxTop = (y >> shift) << shift;
        if (y + 1 == sy1 || y + 1 == boxTop + (1 << shift)) {
          sums.Flush(y + 1 - boxTop, reinterpret_cast<T*>(out->pixels.get() + ((y >> shift) - area.y0) * out->RowBytes()));
        }
      }
    }
    return out;
  }

  const std::unique_ptr<TileSource> source_;
  RasterInfo info_;
  const int32_t base_;   // the smallest stored level, which every virtual level averages
  std::vector<tiles::TileGrid> grids_;
};

}  // namespace

std::unique_ptr<TileSource> WithVirtualLevels(std::unique_ptr<TileSource> source) {
  const RasterInfo& info = source->Info();
  if (info.dyadicLevels || info.levels.empty()) return source;
  const std::vector<LevelSize> sizes = VirtualLevelSizes(info.levels.back());
  if (sizes.empty()) return source;
  Trace("virtual levels: %zu below %d x %d, down to %d x %d", sizes.size(), info.levels.back().width,
        info.levels.back().height, sizes.back().width, sizes.back().height);
  return std::make_unique<VirtualLevels>(std::move(source), sizes);
}

}  // namespace vemo::component
