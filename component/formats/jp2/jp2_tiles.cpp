#include "formats/jp2/jp2_tiles.h"

#include "core/reason.h"
#include "formats/jp2/jp2_grid.h"
#include "formats/jp2/jp2_decode.h"
#include "formats/jp2/jp2_file.h"

#include <vector>

namespace vemo::component {
namespace {

int64_t Pixels(const jp2::Jp2Area& area) { return int64_t{area.x1 - area.x0} * (area.y1 - area.y0); }

class Jp2Tiles final : public TileSource {
 public:
  explicit Jp2Tiles(std::unique_ptr<jp2::Jp2File> file) : file_(std::move(file)) {
    const jp2::Jp2Layout& layout = file_->layout;
    info_.bandCount = layout.components;
    info_.tileSampleBytes = jp2::SampleBytesOf(layout);
    info_.bitsPerSample = 8 * info_.tileSampleBytes;
    info_.dyadicLevels = true;
    for (int32_t reduction = 0; reduction < layout.resolutions; ++reduction) {
      grids_.push_back(jp2::GridAt(layout, reduction));
      info_.levels.push_back({grids_.back().reduced.width, grids_.back().reduced.height});
    }
  }

  const RasterInfo& Info() const override { return info_; }
  const tiles::TileGrid& Grid(int32_t level) const override { return grids_.at(static_cast<size_t>(level)).reduced; }

  tiles::TilePtr DecodeTile(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount,
                            int32_t threads) override {
    return DecodeCells(level, column, row, column + 1, row + 1, bands, bandCount, threads);
  }

  // Where cells split codestream tiles, those of one codestream tile form a group: OpenJPEG
  // takes in the tile's data and sets up all its code-blocks for any part of it, then decodes
  // only the code-blocks that the area needs.
  int64_t DecodeGroup(int32_t level, int32_t column, int32_t row) const override {
    const jp2::Jp2Grid& grid = grids_.at(static_cast<size_t>(level));
    if (!grid.splitsTiles) return -1;
    const jp2::Jp2Layout& layout = file_->layout;
    const int64_t across = (int64_t{layout.originX} + grid.xImage.at(static_cast<size_t>(column)) - layout.tileOriginX) /
                           layout.tileWidth;
    const int64_t down = (int64_t{layout.originY} + grid.yImage.at(static_cast<size_t>(row)) - layout.tileOriginY) /
                         layout.tileHeight;
    return down * layout.tilesAcross + across;
  }

  // The pixels decoded: a whole codestream tile for over half of it.
  double DecodeWork(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1) const override {
    const jp2::Jp2Area decoded = Decoded(level, c0, r0, AreaOf(level, c0, r0, c1, r1));
    const jp2::Jp2Layout& layout = file_->layout;
    const auto x = [&](int32_t v) { return jp2::Reduce(layout.originX, v, level); };
    const auto y = [&](int32_t v) { return jp2::Reduce(layout.originY, v, level); };
    return static_cast<double>(x(decoded.x1) - x(decoded.x0)) * (y(decoded.y1) - y(decoded.y0));
  }

  tiles::TilePtr DecodeCells(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1, const int32_t* bands,
                             int32_t bandCount, int32_t threads) override {
    const jp2::Jp2Area area = AreaOf(level, c0, r0, c1, r1);
    const jp2::Jp2Area decoded = Decoded(level, c0, r0, area);
    tiles::TilePtr tile;
    try {
      tile = jp2::DecodeJp2Area(*file_, level, decoded, bands, bandCount, info_.tileSampleBytes, threads);
      if (tile && (decoded.x0 != area.x0 || decoded.y0 != area.y0 || decoded.x1 != area.x1 || decoded.y1 != area.y1)) {
        const jp2::Jp2Layout& layout = file_->layout;
        const auto x = [&](int32_t v) { return jp2::Reduce(layout.originX, v, level); };
        const auto y = [&](int32_t v) { return jp2::Reduce(layout.originY, v, level); };
        const int32_t cropX = x(area.x0) - x(decoded.x0), cropY = y(area.y0) - y(decoded.y0);
        const int32_t cropWidth = x(area.x1) - x(area.x0), cropHeight = y(area.y1) - y(area.y0);
        if (cropX < 0 || cropY < 0 || cropX + cropWidth > tile->width || cropY + cropHeight > tile->height) {
          // A damaged file's cells can reach past the codestream tile of their first one (or
          // OpenJPEG gives that tile smaller than laid out): the cells decode alone.
          tile = jp2::DecodeJp2Area(*file_, level, area, bands, bandCount, info_.tileSampleBytes, threads);
        } else {
          tile = tiles::CropTile(*tile, cropX, cropY, cropWidth, cropHeight);
          if (!tile) Fail("out of memory for a decoded tile");
        }
      }
    } catch (...) {
      Fail("out of memory");
    }
    if (!tile && c1 - c0 == 1 && r1 - r0 == 1) AddContext("JPEG 2000 tile %d,%d of level %d", c0, r0, level);
    if (!tile && (c1 - c0 > 1 || r1 - r0 > 1)) {
      AddContext("JPEG 2000 tiles %d,%d to %d,%d of level %d", c0, r0, c1 - 1, r1 - 1, level);
    }
    return tile;
  }

 private:
  jp2::Jp2Area AreaOf(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1) const {
    const jp2::Jp2Grid& grid = grids_.at(static_cast<size_t>(level));
    return {grid.xImage.at(static_cast<size_t>(c0)), grid.yImage.at(static_cast<size_t>(r0)),
            grid.xImage.at(static_cast<size_t>(c1)), grid.yImage.at(static_cast<size_t>(r1))};
  }

  // What decodes for cells of the group of cell (c0, r0) over `area`. OpenJPEG decodes a whole
  // codestream tile on all its threads, and a part of one partly on one thread: over half of a
  // tile decodes sooner whole, then cut.
  jp2::Jp2Area Decoded(int32_t level, int32_t c0, int32_t r0, const jp2::Jp2Area& area) const {
    const int64_t group = DecodeGroup(level, c0, r0);
    const jp2::Jp2Area tileArea = group < 0 ? area : jp2::CodestreamTileArea(file_->layout, static_cast<int32_t>(group));
    return Pixels(area) * 2 > Pixels(tileArea) ? tileArea : area;
  }

  const std::unique_ptr<jp2::Jp2File> file_;
  RasterInfo info_;
  std::vector<jp2::Jp2Grid> grids_;
};

}  // namespace

std::unique_ptr<TileSource> OpenJp2Tiles(const char* path, bool* damaged) {
  std::unique_ptr<jp2::Jp2File> file = jp2::OpenJp2File(path, damaged);
  if (!file) return nullptr;
  return std::make_unique<Jp2Tiles>(std::move(file));
}

}  // namespace vemo::component
