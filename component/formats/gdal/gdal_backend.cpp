#include "formats/gdal/gdal_backend.h"

#include "core/reason.h"
#include "formats/common/handle_pool.h"
#include "formats/gdal/gdal_colours.h"
#include "formats/gdal/gdal_library.h"
#include "formats/gdal/gdal_subdatasets.h"
#include "scene/pool/work_pool.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vemo::component {
namespace {

GDALDataType ToGdalType(SampleFormat format) {
  switch (format) {
    case SampleFormat::UInt8: return GDT_Byte;
    case SampleFormat::UInt16: return GDT_UInt16;
    case SampleFormat::Int16: return GDT_Int16;
    case SampleFormat::Float32: return GDT_Float32;
  }
  return GDT_Unknown;
}

GDALRIOResampleAlg ToGdalResampling(Resampling resampling) {
  switch (resampling) {
    case Resampling::Nearest: return GRIORA_NearestNeighbour;
    case Resampling::Average: return GRIORA_Average;
    case Resampling::Bilinear: return GRIORA_Bilinear;
  }
  return GRIORA_NearestNeighbour;
}

// Level 0 is the band itself, level k its overview k - 1.
GDALRasterBandH LevelBand(GDALDatasetH dataset, int band, int level) {
  GDALRasterBandH full = GDALGetRasterBand(dataset, band + 1);
  if (full == nullptr || level == 0) return full;
  return GDALGetOverview(full, level - 1);
}

// The dataset whose bands are exactly the level's bands (GDAL keeps an overview level as a
// dataset of its own, as in a TIFF's reduced images), for one read of all bands; or null.
GDALDatasetH LevelDataset(GDALDatasetH dataset, int level, const int32_t* bands, int32_t bandCount) {
  if (level == 0) return dataset;
  GDALDatasetH owner = GDALGetBandDataset(LevelBand(dataset, bands[0], level));
  if (owner == nullptr || owner == dataset) return nullptr;
  for (int32_t i = 0; i < bandCount; ++i) {
    if (GDALGetRasterBand(owner, bands[i] + 1) != LevelBand(dataset, bands[i], level)) return nullptr;
  }
  return owner;
}

// The largest block, over all bands, that a file may make GDAL allocate: a header can declare a
// block far larger than its image (a JPEG 2000 tile of 2^24 rows on 80 of them) or its data.
// 1 GiB still admits a single-strip RGB image of 18000 x 18000 pixels.
constexpr double kMaxBlockBytes = 1024.0 * 1024 * 1024;

// Full-resolution size, then the overviews in order of falling size. Overviews that are not
// smaller than the level before, or that some band lacks, are left out by the caller, who
// stops at the first such one.
bool DescribeRaster(GDALDatasetH dataset, RasterInfo* info, GdalColours* colours) {
  const int bands = GDALGetRasterCount(dataset);
  if (bands < 1 || bands > 256) return Fail("%d bands: only 1 to 256 are read", bands);
  GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
  const GDALDataType type = GDALGetRasterDataType(first);
  if (GDALDataTypeIsComplex(type)) return Fail("complex samples are not shown");
  for (int b = 2; b <= bands; ++b) {
    if (GDALGetRasterDataType(GDALGetRasterBand(dataset, b)) != type) return Fail("bands of different sample types");
  }
  if (!DescribeColours(dataset, colours)) return false;
  info->bandCount = ShownBandCount(*colours, bands);
  info->mapped = !colours->palette.empty() || colours->lowBits > 0;
  info->bitsPerSample = info->mapped ? 8 : GDALGetDataTypeSizeBits(type);
  info->tileSampleBytes = info->mapped || type == GDT_Byte ? 1 : type == GDT_UInt16 ? 2 : 0;
  info->alphaBand = colours->paletteBands == 4 ? 3 : colours->alphaBand;
  info->masked = colours->masked;
  // Deeper samples are masked after resampling, which GDAL's reads do with the mask in hand.
  if (info->tileSampleBytes == 2 && (info->masked || info->alphaBand >= 0)) info->tileSampleBytes = 0;
  info->levels.push_back({GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset)});
  if (info->levels[0].width < 1 || info->levels[0].height < 1) return Fail("the image is empty");
  int overviews = GDALGetOverviewCount(first);
  for (int b = 2; b <= bands; ++b) overviews = std::min(overviews, GDALGetOverviewCount(GDALGetRasterBand(dataset, b)));
  for (int k = 0; k < overviews; ++k) {
    GDALRasterBandH o = GDALGetOverview(first, k);
    if (o == nullptr) break;
    const LevelSize size{GDALGetRasterBandXSize(o), GDALGetRasterBandYSize(o)};
    const LevelSize& previous = info->levels.back();
    if (size.width < 1 || size.height < 1 || size.width > previous.width || size.height > previous.height ||
        (size.width == previous.width && size.height == previous.height)) {
      break;
    }
    info->levels.push_back(size);
  }
  for (size_t level = 0; level < info->levels.size(); ++level) {
    int width = 0, height = 0;
    GDALGetBlockSize(LevelBand(dataset, 0, static_cast<int>(level)), &width, &height);
    // GDAL holds a whole block, of the size the header declares, to read any pixel of it.
    const double bytes = static_cast<double>(width) * height * bands * (info->bitsPerSample / 8.0);
    if (bytes > kMaxBlockBytes) {
      return Fail("a block of level %zu takes %.0f MiB over all bands, more than a read may hold", level,
                  bytes / (1024 * 1024));
    }
    info->blocks.push_back({width, height});
  }
  return true;
}

// A JPEG codes each 8 x 8 block of its first component in at least one bit, in any mode. A file
// too small for that does not hold the image its header declares, and reading it would still
// run the decoder over every block: a few hundred bytes declaring 20000 x 30000 pixels keep the
// open (which reads each level's last block) busy for seconds.
bool JpegHoldsItsBlocks(GDALDatasetH dataset, const char* path, const RasterInfo& info) {
  GDALDriverH driver = GDALGetDatasetDriver(dataset);
  if (driver == nullptr || std::string(GDALGetDriverShortName(driver)) != "JPEG") return true;
  std::error_code error;
  const auto bytes = static_cast<double>(std::filesystem::file_size(path, error));
  const LevelSize size = info.levels.at(0);
  if (!error && bytes * 8 < std::ceil(size.width / 8.0) * std::ceil(size.height / 8.0)) {
    return Fail("a JPEG of %.0f bytes cannot hold the %d x %d pixels it declares", bytes, size.width, size.height);
  }
  return true;
}

// Outputs [first, end) along one axis, reading level coordinates [lo, hi).
struct Run {
  int32_t first = 0, end = 0;
  double lo = 0, hi = 0;
};

// Outputs [0, count) of footprint [start + i * step, start + (i + 1) * step) each, whose centres
// lie inside [0, size): only the first can start before 0 and only the last end past size.
std::vector<Run> Runs(double start, double step, int32_t count, int32_t size) {
  const auto lo = [&](int32_t i) { return start + i * step; };
  const double limit = size;
  const int32_t first = count > 1 && lo(0) < 0 ? 1 : 0;
  const int32_t end = count > first + 1 && lo(count) > limit ? count - 1 : count;
  std::vector<Run> runs;
  if (first == 1) runs.push_back({0, 1, 0.0, std::min(lo(1), limit)});
  runs.push_back({first, end, std::max(lo(first), 0.0), std::min(lo(end), limit)});
  if (end < count) runs.push_back({end, count, std::max(lo(end), 0.0), limit});
  return runs;
}

// Opens the file for another thread, with its overviews found: a dataset's first look at them
// reads the file's whole chain of directories, which a view's first tiles should not wait for.
bool OpenDataset(const std::string& path, GDALDatasetH* dataset) {
  QuietGdalErrors quiet;
  *dataset = OpenLocalRaster(path.c_str());
  if (*dataset == nullptr) return false;
  GDALGetOverviewCount(GDALGetRasterBand(*dataset, 1));
  return true;
}

class GdalBackend final : public RasterBackend {
 public:
  GdalBackend(std::string path, GDALDatasetH first, RasterInfo info, GdalColours colours)
      : path_(std::move(path)),
        info_(std::move(info)),
        colours_(std::move(colours)),
        datasets_(std::max(2u, std::thread::hardware_concurrency()),
                  [this](GDALDatasetH* dataset) { return OpenDataset(path_, dataset); },
                  [](GDALDatasetH& dataset) { GDALClose(dataset); }) {
    datasets_.Adopt(first);
  }

  // Opens a dataset for each worker of the pool at once, on them. A dataset that fails to open
  // is opened on demand.
  void PrepareThreads(pool::WorkPool& pool) override {
    pool.Run(static_cast<size_t>(std::max(pool.Workers(), 0)), [this](size_t) { datasets_.AddIdle(); });
  }

  const RasterInfo& Info() const override { return info_; }

  bool ReadWindow(const WindowRead& read) override {
    QuietGdalErrors quiet;
    HandlePool<GDALDatasetH>::Lease dataset(datasets_);
    if (dataset.get() == nullptr) return false;
    const GdalBandReader reader = [&](const WindowRead& r, bool masks) { return ReadWith(*dataset.get(), r, masks); };
    return ReadShown(colours_, info_, read, reader) || FailFromGdal("a read of the file failed");
  }

  // Reads the last block of each level, where a truncated file is missing data first.
  bool ProbeLevels() {
    HandlePool<GDALDatasetH>::Lease lease(datasets_);
    if (lease.get() == nullptr) return false;
    GDALDatasetH dataset = *lease.get();
    for (size_t level = 0; level < info_.levels.size(); ++level) {
      const LevelSize size = info_.levels[level];
      const LevelSize block = info_.blocks[level];
      const int32_t w = std::clamp(block.width, 1, std::min(size.width, 256));
      const int32_t h = std::clamp(block.height, 1, std::min(size.height, 256));
      for (int b = 0; b < GDALGetRasterCount(dataset); ++b) {
        unsigned char probe[256 * 256];
        if (GDALRasterIO(LevelBand(dataset, b, static_cast<int>(level)), GF_Read, size.width - w, size.height - h,
                         w, h, probe, w, h, GDT_Byte, 0, 0) != CE_None) {
          char what[96];
          std::snprintf(what, sizeof what, "the last block of level %zu, band %d, does not read", level, b + 1);
          return FailFromGdal(what);
        }
      }
    }
    return true;
  }

 private:
  // GDAL spreads a read's outputs evenly over its window, so a window clipped at the level's
  // edge would move every output pixel of the read. The read is cut into runs whose windows are
  // their pixels' footprints exactly: the pixels inside the level in one, and a pixel at either
  // end that reaches past the level alone, over its footprint clipped to the level.
  // The file's bands, or their masks when `masks`.
  bool ReadWith(GDALDatasetH dataset, const WindowRead& read, bool masks) const {
    const LevelSize size = info_.levels.at(read.level);
    for (const Run& columns : Runs(read.xStart, read.xStep, read.outWidth, size.width)) {
      for (const Run& rows : Runs(read.yStart, read.yStep, read.outHeight, size.height)) {
        if (!ReadRun(dataset, read, masks, columns, rows)) return false;
      }
    }
    return true;
  }

  bool ReadRun(GDALDatasetH dataset, const WindowRead& read, bool masks, const Run& columns, const Run& rows) const {
    // GDAL reads whole pixels; the fractional window steers its resampling.
    const int x0 = static_cast<int>(std::floor(columns.lo)), y0 = static_cast<int>(std::floor(rows.lo));
    const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(columns.hi)));
    const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(rows.hi)));
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = ToGdalResampling(read.resampling);
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = columns.lo;
    extra.dfYOff = rows.lo;
    extra.dfXSize = columns.hi - columns.lo;
    extra.dfYSize = rows.hi - rows.lo;
    std::byte* data = read.data + columns.first * read.pixelSpacing + rows.first * read.lineSpacing;
    const int width = columns.end - columns.first, height = rows.end - rows.first;
    GDALDatasetH levelDataset = masks ? nullptr : LevelDataset(dataset, read.level, read.bands, read.bandCount);
    if (levelDataset != nullptr) {
      // All bands in one read: pixel-interleaved files decode each block once.
      std::vector<int> bandMap(read.bands, read.bands + read.bandCount);
      for (int& b : bandMap) ++b;
      return GDALDatasetRasterIOEx(levelDataset, GF_Read, x0, y0, x1 - x0, y1 - y0, data, width, height,
                                   ToGdalType(read.format), read.bandCount, bandMap.data(), read.pixelSpacing,
                                   read.lineSpacing, read.bandSpacing, &extra) == CE_None;
    }
    for (int32_t i = 0; i < read.bandCount; ++i) {
      GDALRasterBandH band = LevelBand(dataset, read.bands[i], read.level);
      if (band != nullptr && masks) band = GDALGetMaskBand(band);
      if (band == nullptr) return false;
      if (GDALRasterIOEx(band, GF_Read, x0, y0, x1 - x0, y1 - y0, data + i * read.bandSpacing, width, height,
                         ToGdalType(read.format), read.pixelSpacing, read.lineSpacing, &extra) != CE_None) {
        return false;
      }
    }
    return true;
  }

  const std::string path_;
  const RasterInfo info_;
  const GdalColours colours_;
  HandlePool<GDALDatasetH> datasets_;
};

}  // namespace

std::unique_ptr<RasterBackend> OpenGdalBackend(const char* path) {
  QuietGdalErrors quiet;
  GDALDatasetH dataset = OpenLocalRaster(path);
  if (dataset == nullptr) return nullptr;
  RasterInfo info;
  GdalColours colours;
  if (!CheckNotOnlyAContainer(dataset) || !DescribeRaster(dataset, &info, &colours) ||
      !JpegHoldsItsBlocks(dataset, path, info)) {
    GDALClose(dataset);
    return nullptr;
  }
  auto backend = std::make_unique<GdalBackend>(path, dataset, std::move(info), std::move(colours));
  if (!backend->ProbeLevels()) return nullptr;
  return backend;
}

}  // namespace vemo::component
