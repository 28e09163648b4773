#include "jp2_tiles.h"

#include "jp2/jp2_cells.h"
#include "jp2/jp2_decode.h"
#include "jp2/jp2_file.h"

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
      cells_.push_back(jp2::CellsAt(layout, reduction));
      info_.levels.push_back({cells_.back().grid.width, cells_.back().grid.height});
    }
  }

  const RasterInfo& Info() const override { return info_; }
  const tiles::TileGrid& Grid(int32_t level) const override { return cells_.at(static_cast<size_t>(level)).grid; }

  tiles::TilePtr DecodeCell(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount,
                            int32_t threads) override {
    const jp2::Jp2Cells& cells = cells_.at(static_cast<size_t>(level));
    const auto c = static_cast<size_t>(column), r = static_cast<size_t>(row);
    const jp2::Jp2Area area{cells.xImage.at(c), cells.yImage.at(r), cells.xImage.at(c + 1), cells.yImage.at(r + 1)};
    try {
      return jp2::DecodeJp2Area(*file_, level, area, bands, bandCount, info_.tileSampleBytes, threads);
    } catch (...) {
      return nullptr;
    }
  }

 private:
  const std::unique_ptr<jp2::Jp2File> file_;
  RasterInfo info_;
  std::vector<jp2::Jp2Cells> cells_;
};

}  // namespace

std::unique_ptr<TileSource> OpenJp2Tiles(const char* path) {
  std::unique_ptr<jp2::Jp2File> file = jp2::OpenJp2File(path);
  if (!file) return nullptr;
  return std::make_unique<Jp2Tiles>(std::move(file));
}

}  // namespace vemo::component
