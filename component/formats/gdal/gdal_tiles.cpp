#include "formats/gdal/gdal_tiles.h"

#include "core/read_damage.h"
#include "core/reason.h"
#include "formats/gdal/gdal_library.h"

#include <algorithm>
#include <vector>

namespace vemo::component {

int32_t GdalTileSide(int32_t block, int32_t level) {
  constexpr int32_t kSmallest = 256, kLargest = 1024;
  if (block <= 0) return std::min(level, 512);
  // Whole strips, or a level read as one block: a side no larger than needed to spread views.
  if (block >= level) return level <= 4096 ? level : kLargest;
  if (block < kSmallest) return (kSmallest + block - 1) / block * block;
  return block <= kLargest ? block : kLargest;
}

namespace {

class GdalTiles final : public TileSource {
 public:
  explicit GdalTiles(std::unique_ptr<RasterBackend> gdal) : gdal_(std::move(gdal)) {
    const RasterInfo& info = gdal_->Info();
    for (size_t level = 0; level < info.levels.size(); ++level) {
      const LevelSize size = info.levels[level];
      const LevelSize block = info.blocks.at(level);
      grids_.push_back(tiles::UniformGrid(size.width, size.height, GdalTileSide(block.width, size.width),
                                          GdalTileSide(block.height, size.height)));
    }
  }

  const RasterInfo& Info() const override { return gdal_->Info(); }
  const tiles::TileGrid& Grid(int32_t level) const override { return grids_.at(static_cast<size_t>(level)); }

  tiles::TilePtr DecodeTile(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount,
                            int32_t) override {
    const tiles::TileGrid& grid = Grid(level);
    const auto c = static_cast<size_t>(column), r = static_cast<size_t>(row);
    tiles::TilePtr tile = Read(level, {grid.xEdges.at(c), grid.yEdges.at(r), grid.xEdges.at(c + 1), grid.yEdges.at(r + 1)},
                               bands, bandCount);
    if (!tile || tile->partial) AddContext("tile %d,%d of level %d", column, row, level);
    return tile;
  }

  // One read of the whole area: a strip that it crosses is decoded once, not once per tile.
  tiles::TilePtr DecodeArea(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                            int32_t) override {
    tiles::TilePtr tile = Read(level, area, bands, bandCount);
    if (!tile || tile->partial) {
      AddContext("pixels %d,%d to %d,%d of level %d", area.x0, area.y0, area.x1, area.y1, level);
    }
    return tile;
  }

 private:
  tiles::TilePtr Read(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount) {
    const int32_t sampleBytes = SampleBytes();
    std::shared_ptr<tiles::Tile> tile = tiles::NewTile(area.x1 - area.x0, area.y1 - area.y0, bandCount, sampleBytes);
    if (!tile) {
      Fail("out of memory for a decoded tile");
      return nullptr;
    }
    WindowRead read;
    read.level = level;
    read.x = read.xStart = area.x0;
    read.y = read.yStart = area.y0;
    read.width = read.outWidth = area.x1 - area.x0;
    read.height = read.outHeight = area.y1 - area.y0;
    read.xStep = read.yStep = 1;
    read.bands = bands;
    read.bandCount = bandCount;
    read.format = sampleBytes == 1 ? SampleFormat::UInt8 : SampleFormat::UInt16;
    read.resampling = Resampling::Nearest;
    read.data = tile->pixels.get();
    read.bandSpacing = sampleBytes;
    read.pixelSpacing = std::ptrdiff_t{bandCount} * sampleBytes;
    read.lineSpacing = tile->RowBytes();
    // A tile may hold several of the file's blocks: those that do not decode are background in
    // it, and such a tile is shown but not kept (Tile::partial).
    ReadDamage damage;
    read.damage = &damage;
    // Tiles decode on the pool's threads, which have no error handler of their own.
    QuietGdalErrors quiet;
    bool ok = false;
    try {
      ok = gdal_->ReadWindow(read);
      if (ok && damage.AllLost()) ok = Fail("%s", damage.FirstReason().c_str());
      if (ok && damage.DamagedParts() > 0) {
        tile->partial = true;
        Fail("%s", damage.Summary("the tile").c_str());
      }
    } catch (...) {
      ok = Fail("out of memory");
    }
    if (!ok) return nullptr;
    return tile;
  }

  const std::unique_ptr<RasterBackend> gdal_;
  std::vector<tiles::TileGrid> grids_;
};

}  // namespace

std::unique_ptr<TileSource> NewGdalTiles(std::unique_ptr<RasterBackend> gdal) {
  return std::make_unique<GdalTiles>(std::move(gdal));
}

}  // namespace vemo::component
