#include "formats/jp2/jp2_tiles.h"

#include "core/reason.h"
#include "formats/jp2/jp2_grid.h"
#include "formats/jp2/jp2_decode.h"
#include "formats/jp2/jp2_file.h"

#include <vector>

namespace vemo::component {
namespace {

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
    const jp2::Jp2Grid& grid = grids_.at(static_cast<size_t>(level));
    const auto c = static_cast<size_t>(column), r = static_cast<size_t>(row);
    const jp2::Jp2Area area{grid.xImage.at(c), grid.yImage.at(r), grid.xImage.at(c + 1), grid.yImage.at(r + 1)};
    tiles::TilePtr tile;
    try {
      tile = jp2::DecodeJp2Area(*file_, level, area, bands, bandCount, info_.tileSampleBytes, threads);
    } catch (...) {
      Fail("out of memory");
    }
    if (!tile) AddContext("JPEG 2000 tile %d,%d of level %d", column, row, level);
    return tile;
  }

 private:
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
