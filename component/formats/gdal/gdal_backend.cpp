#include "formats/gdal/gdal_backend.h"

#include "core/read_damage.h"
#include "core/reason.h"
#include "formats/common/handle_pool.h"
#include "formats/gdal/gdal_colours.h"
#include "formats/gdal/gdal_library.h"
#include "formats/gdal/gdal_subdatasets.h"
#include "scene/pool/work_pool.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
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

// Level 0 is the band itself (overview -1), a reduced level one of its overviews.
GDALRasterBandH LevelBand(GDALDatasetH dataset, int band, int overview) {
  GDALRasterBandH full = GDALGetRasterBand(dataset, band + 1);
  if (full == nullptr || overview < 0) return full;
  return GDALGetOverview(full, overview);
}

// The dataset whose bands are exactly the level's bands (GDAL keeps an overview level as a
// dataset of its own, as in a TIFF's reduced images), for one read of all bands; or null.
GDALDatasetH LevelDataset(GDALDatasetH dataset, int overview, const int32_t* bands, int32_t bandCount) {
  if (overview < 0) return dataset;
  GDALDatasetH owner = GDALGetBandDataset(LevelBand(dataset, bands[0], overview));
  if (owner == nullptr || owner == dataset) return nullptr;
  for (int32_t i = 0; i < bandCount; ++i) {
    if (GDALGetRasterBand(owner, bands[i] + 1) != LevelBand(dataset, bands[i], overview)) return nullptr;
  }
  return owner;
}

// The largest block, over all bands, that a file may make GDAL allocate: a header can declare a
// block far larger than its image (a JPEG 2000 tile of 2^24 rows on 80 of them) or its data.
// 1 GiB still admits a single-strip RGB image of 18000 x 18000 pixels.
constexpr double kMaxBlockBytes = 1024.0 * 1024 * 1024;

// What GDAL's JPEG 2000 driver holds besides a block while it reads one: OpenJPEG decodes the
// block's area into 32-bit samples of every component first.
constexpr double kJp2CodecBytesPerSample = 4.0;

// Full-resolution size, then the overviews in order of falling size, with the GDAL overview
// index of each level (-1 for level 0). Overviews that are not smaller than the level before, or
// that some band lacks, are left out: the list stops at the first such one.
bool DescribeRaster(GDALDatasetH dataset, RasterInfo* info, std::vector<int>* overviewOf, GdalColours* colours) {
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
  const std::string driver = GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
  info->rowsInOrder = driver == "PNG" || driver == "JPEG" || driver == "GIF";
  // Deeper samples are masked after resampling, which GDAL's reads do with the mask in hand.
  if (info->tileSampleBytes == 2 && (info->masked || info->alphaBand >= 0)) info->tileSampleBytes = 0;
  info->levels.push_back({GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset)});
  overviewOf->push_back(-1);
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
    overviewOf->push_back(k);
  }
  for (size_t level = 0; level < info->levels.size(); ++level) {
    int width = 0, height = 0;
    GDALGetBlockSize(LevelBand(dataset, 0, (*overviewOf)[level]), &width, &height);
    // GDAL holds a whole block, of the size the header declares, to read any pixel of it.
    const double codecBytes = driver == "JP2OpenJPEG" ? kJp2CodecBytesPerSample : 0.0;
    const double bytes =
        static_cast<double>(width) * height * bands * (GDALGetDataTypeSizeBits(type) / 8.0 + codecBytes);
    if (bytes > kMaxBlockBytes) {
      return Fail("reading a block of level %zu takes %.0f MiB over all bands, more than a read may hold", level,
                  bytes / (1024 * 1024));
    }
    info->blocks.push_back({std::max(width, 1), std::max(height, 1)});
  }
  return true;
}

// A JPEG codes each 8 x 8 block of its first component in at least one bit, in any mode. A file
// too small for that does not hold the image its header declares, and reading it would still
// run the decoder over every block: a few hundred bytes declaring 20000 x 30000 pixels keep the
// open (which reads blocks of each level) busy for seconds.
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

std::string GdalMessage() {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr && message[0] != '\0' ? std::string("GDAL: ") + message : "GDAL gave no message";
}

// The blocks of `block` pixels that cover `size` pixels.
int32_t BlocksAlong(int32_t size, int32_t block) {
  return static_cast<int32_t>((int64_t{size} + block - 1) / block);
}

// Whether block (column, row) of a level of band 1 reads: its first 256 x 256 pixels at most,
// which decode the whole block.
bool BlockReads(GDALRasterBandH band, LevelSize size, LevelSize block, int32_t column, int32_t row) {
  if (band == nullptr) return false;
  const int32_t x = column * block.width, y = row * block.height;
  const int32_t w = std::min({block.width, size.width - x, 256}), h = std::min({block.height, size.height - y, 256});
  std::vector<unsigned char> probe(static_cast<size_t>(w) * static_cast<size_t>(h));
  CPLErrorReset();
  return GDALRasterIO(band, GF_Read, x, y, w, h, probe.data(), w, h, GDT_Byte, 0, 0) == CE_None;
}

// What opening checks of the data, now that GDAL has read the header and directory: each
// level's first block, and its last when the first fails. A reduced level neither of whose
// blocks reads is left out, so that views take a finer level that shows something; level 0 is
// always kept. The file is refused only when no level reads at all: level 0 is then tried at up to
// 16 more blocks spread over it. A truncated file whose header is whole therefore opens, and its
// views show what is there (ReadDamage).
bool KeepReadableLevels(GDALDatasetH dataset, RasterInfo* info, std::vector<int>* overviewOf) {
  RasterInfo kept = *info;
  kept.levels.clear();
  kept.blocks.clear();
  std::vector<int> keptOverviews;
  std::string failure;
  bool anyReads = false;
  for (size_t level = 0; level < info->levels.size(); ++level) {
    const LevelSize size = info->levels[level], block = info->blocks[level];
    GDALRasterBandH band = LevelBand(dataset, 0, (*overviewOf)[level]);
    const int32_t across = BlocksAlong(size.width, block.width), down = BlocksAlong(size.height, block.height);
    const bool reads = BlockReads(band, size, block, 0, 0) ||
                       ((across > 1 || down > 1) && BlockReads(band, size, block, across - 1, down - 1));
    if (!reads && failure.empty()) failure = "level " + std::to_string(level) + ": " + GdalMessage();
    anyReads = anyReads || reads;
    if (level > 0 && !reads) {
      Trace("gdal: level %zu (%d x %d) is left out: neither its first nor its last block reads", level, size.width,
            size.height);
      continue;
    }
    kept.levels.push_back(size);
    kept.blocks.push_back(block);
    keptOverviews.push_back((*overviewOf)[level]);
  }
  if (!anyReads) {
    const LevelSize size = info->levels[0], block = info->blocks[0];
    GDALRasterBandH band = LevelBand(dataset, 0, -1);
    const int32_t across = BlocksAlong(size.width, block.width), down = BlocksAlong(size.height, block.height);
    // Each block once: on a level of few blocks the lattice meets the same ones again, and GDAL
    // decodes a block that failed anew at each read (a whole tile of a huge codestream, seconds).
    std::vector<std::pair<int32_t, int32_t>> tried = {{0, 0}, {across - 1, down - 1}};
    for (int32_t k = 1; k <= 16 && !anyReads; ++k) {
      // A 4 x 4 lattice of blocks inside level 0, away from its corners.
      const int32_t column = static_cast<int32_t>((int64_t{across} * (2 * ((k - 1) % 4) + 1)) / 8);
      const int32_t row = static_cast<int32_t>((int64_t{down} * (2 * ((k - 1) / 4) + 1)) / 8);
      if (std::find(tried.begin(), tried.end(), std::pair{column, row}) != tried.end()) continue;
      tried.emplace_back(column, row);
      anyReads = BlockReads(band, size, block, column, row);
    }
  }
  if (!anyReads) {
    return Fail("no block of the image reads (first and last blocks of each level, 16 more of level 0): %s",
                failure.c_str());
  }
  *info = std::move(kept);
  *overviewOf = std::move(keptOverviews);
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

// A run of two or more outputs cut at up to 7 edges of the blocks [b0, b1) (of `side` level
// pixels) that its window spans. An output whose footprint crosses an edge becomes a part of its
// own, so every other part lies within the blocks on one side of the edge: a bad block then costs
// one failed read of each part that meets it, not a halving down to the output that crosses it.
// Where no cut falls inside the run, it is halved: the parts always have fewer outputs.
std::vector<Run> CutRun(const Run& run, double start, double step, int32_t b0, int32_t b1, int32_t side) {
  constexpr int32_t kParts = 8;
  const int32_t parts = std::clamp(b1 - b0, 1, kParts);
  std::vector<int32_t> cuts;
  const auto cutAt = [&](double k) {
    if (k > run.first && k < run.end) cuts.push_back(static_cast<int32_t>(k));
  };
  for (int32_t j = 1; j < parts; ++j) {
    const double edge = static_cast<double>(b0 + static_cast<int32_t>(int64_t{j} * (b1 - b0) / parts)) * side;
    const double crossing = std::floor((edge - start) / step);
    cutAt(crossing);
    if (start + crossing * step != edge) cutAt(crossing + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  if (cuts.empty()) cuts.push_back(run.first + (run.end - run.first) / 2);
  std::vector<Run> cut;
  int32_t first = run.first;
  double lo = run.lo;
  for (const int32_t k : cuts) {
    const double edgeAt = start + k * step;
    cut.push_back({first, k, lo, edgeAt});
    first = k;
    lo = edgeAt;
  }
  cut.push_back({first, run.end, lo, run.hi});
  return cut;
}

// Blocks [c0, c1) x [r0, r1) of a level.
struct BlockSpan {
  int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  bool Holds(int32_t c, int32_t r) const { return c >= c0 && c < c1 && r >= r0 && r < r1; }
};

// What became of the blocks of one read: the spans of its runs, of the runs that read and of
// those that failed down to a single block or a single output, with GDAL's message.
struct BlockTally {
  std::vector<BlockSpan> needed, good;
  std::vector<std::pair<BlockSpan, std::string>> lost;
  // Blocks that failed to read alone, with GDAL's message: those known before the read and those
  // it found. A part of the read whose window holds one fails too, so it is cut or given up
  // without asking GDAL, which would decode the bad block again for each part.
  std::vector<std::pair<BlockSpan, std::string>> bad;

  std::optional<std::string> BadIn(const BlockSpan& span) const {
    for (const auto& [block, why] : bad) {
      if (span.Holds(block.c0, block.r0)) return why;
    }
    return std::nullopt;
  }

  // The read's blocks, a block damaged where a lost run held it and no run that read did. Lost
  // runs are looked at block by block up to ReadDamage::kRemembered blocks in all; past that a
  // block counts as damaged without the look.
  void NoteTo(ReadDamage& damage, int32_t level) const {
    if (needed.empty()) return;
    BlockSpan all = needed.front();
    for (const BlockSpan& s : needed) {
      all = {std::min(all.c0, s.c0), std::max(all.c1, s.c1), std::min(all.r0, s.r0), std::max(all.r1, s.r1)};
    }
    damage.Need(level, all.c0, all.c1, all.r0, all.r1, "block");
    if (!good.empty()) damage.Drawn();
    std::size_t looked = 0;
    for (const auto& [span, why] : lost) {
      for (int32_t r = span.r0; r < span.r1; ++r) {
        for (int32_t c = span.c0; c < span.c1; ++c) {
          bool read = false;
          if (++looked <= ReadDamage::kRemembered) {
            for (const BlockSpan& g : good) read = read || g.Holds(c, r);
          }
          if (!read) damage.Damaged(level, c, r, why.c_str());
          if (looked > 4 * ReadDamage::kRemembered) return;   // a bound, whatever the spans
        }
      }
    }
  }
};

// Zeroes the outputs of a run of columns by a run of rows: background.
void ZeroOutputs(const WindowRead& read, const Run& columns, const Run& rows) {
  const auto sampleBytes = static_cast<size_t>(GDALGetDataTypeSizeBytes(ToGdalType(read.format)));
  for (int32_t r = rows.first; r < rows.end; ++r) {
    for (int32_t c = columns.first; c < columns.end; ++c) {
      std::byte* pixel = read.data + r * read.lineSpacing + c * read.pixelSpacing;
      for (int32_t i = 0; i < read.bandCount; ++i) std::memset(pixel + i * read.bandSpacing, 0, sampleBytes);
    }
  }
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
  GdalBackend(std::string path, GDALDatasetH first, RasterInfo info, std::vector<int> overviewOf,
              GdalColours colours)
      : path_(std::move(path)),
        info_(std::move(info)),
        overviewOf_(std::move(overviewOf)),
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
    return ReadShown(colours_, info_, read, reader);
  }

 private:
  // GDAL spreads a read's outputs evenly over its window, so a window clipped at the level's
  // edge would move every output pixel of the read. The read is cut into runs whose windows are
  // their pixels' footprints exactly: the pixels inside the level in one, and a pixel at either
  // end that reaches past the level alone, over its footprint clipped to the level. Since a
  // pixel does not depend on the window around it, a run that fails can be read again in parts.
  // The file's bands, or their masks when `masks`.
  bool ReadWith(GDALDatasetH dataset, const WindowRead& read, bool masks) const {
    const LevelSize size = info_.levels.at(read.level);
    BlockTally tally;
    const BadBlockKey key = BadKeyOf(read, masks);
    if (read.damage != nullptr) tally.bad = KnownBad(key);
    const size_t known = tally.bad.size();
    for (const Run& columns : Runs(read.xStart, read.xStep, read.outWidth, size.width)) {
      for (const Run& rows : Runs(read.yStart, read.yStep, read.outHeight, size.height)) {
        if (read.damage != nullptr) tally.needed.push_back(SpanOf(read.level, columns, rows));
        if (!ReadPiece(dataset, read, masks, columns, rows, &tally)) return false;
      }
    }
    if (read.damage != nullptr) {
      KeepBad(key, tally.bad, known);
      tally.NoteTo(*read.damage, read.level);
    }
    return true;
  }

  // Blocks found bad stay known for as long as the file is open, to every later read of the same
  // level, bands and kind (samples or masks), on any thread: the views of a damaged file (and the
  // tiles of one view, read apart) would otherwise each decode its bad blocks again. The file is
  // a local one, where a block that does not decode stays so.
  struct BadBlockKey {
    int32_t level = 0;
    uint64_t bands = 0;   // a bit per band read; 0 when a band past 63 is read (not kept)
    bool masks = false;
    bool operator==(const BadBlockKey&) const = default;
  };
  static constexpr size_t kBadBlocksKept = 4096;

  static BadBlockKey BadKeyOf(const WindowRead& read, bool masks) {
    BadBlockKey key{read.level, 0, masks};
    for (int32_t i = 0; i < read.bandCount; ++i) {
      if (read.bands[i] < 0 || read.bands[i] > 63) return {read.level, 0, masks};
      key.bands |= uint64_t{1} << read.bands[i];
    }
    return key;
  }

  std::vector<std::pair<BlockSpan, std::string>> KnownBad(const BadBlockKey& key) const {
    std::vector<std::pair<BlockSpan, std::string>> bad;
    if (key.bands == 0) return bad;
    const std::lock_guard<std::mutex> hold(badLock_);
    for (const auto& [k, block] : badBlocks_) {
      if (k == key) bad.push_back(block);
    }
    return bad;
  }

  // Keeps the blocks of `bad` from `known` on: the ones this read found.
  void KeepBad(const BadBlockKey& key, const std::vector<std::pair<BlockSpan, std::string>>& bad, size_t known) const {
    if (key.bands == 0 || bad.size() == known) return;
    const std::lock_guard<std::mutex> hold(badLock_);
    for (size_t i = known; i < bad.size() && badBlocks_.size() < kBadBlocksKept; ++i) {
      badBlocks_.emplace_back(key, bad[i]);
    }
  }

  // The level pixels a run reads: whole pixels around its fractional window.
  static void PixelsOf(const Run& run, int* p0, int* p1) {
    *p0 = static_cast<int>(std::floor(run.lo));
    *p1 = std::max(*p0 + 1, static_cast<int>(std::ceil(run.hi)));
  }

  BlockSpan SpanOf(int32_t level, const Run& columns, const Run& rows) const {
    const LevelSize size = info_.levels.at(level), block = info_.blocks.at(level);
    int x0, x1, y0, y1;
    PixelsOf(columns, &x0, &x1);
    PixelsOf(rows, &y0, &y1);
    x0 = std::clamp(x0, 0, size.width - 1);
    y0 = std::clamp(y0, 0, size.height - 1);
    x1 = std::clamp(x1, x0 + 1, size.width);
    y1 = std::clamp(y1, y0 + 1, size.height);
    return {x0 / block.width, (x1 - 1) / block.width + 1, y0 / block.height, (y1 - 1) / block.height + 1};
  }

  // One run of columns by one of rows. When it fails and the read keeps damage, it is read again
  // in parts cut at block edges, down to a single block, which is then tried alone: a block that
  // fails alone is bad, and later parts that hold it are cut or given up without a read; one that
  // reads alone failed through GDAL's averaging and bilinear reads, which reach a level pixel or
  // so past an output's footprint into a bad block next to it, and is read once more with its
  // first and last outputs apart. The parts that still fail are background.
  bool ReadPiece(GDALDatasetH dataset, const WindowRead& read, bool masks, const Run& columns, const Run& rows,
                 BlockTally* tally, bool trimmed = false) const {
    const BlockSpan span = SpanOf(read.level, columns, rows);
    const std::optional<std::string> knownBad = read.damage != nullptr ? tally->BadIn(span) : std::nullopt;
    if (!knownBad) {
      CPLErrorReset();
      if (ReadRun(dataset, read, masks, columns, rows)) {
        if (read.damage != nullptr) tally->good.push_back(span);
        return true;
      }
      if (read.damage == nullptr) return FailFromGdal("a read of the file failed");
    }
    const int32_t across = columns.end - columns.first, down = rows.end - rows.first;
    const bool cutColumns = span.c1 - span.c0 > 1 && across > 1;
    const bool cutRows = span.r1 - span.r0 > 1 && down > 1;
    const LevelSize block = info_.blocks.at(read.level);
    if (cutColumns && (!cutRows || span.c1 - span.c0 >= span.r1 - span.r0)) {
      for (const Run& part : CutRun(columns, read.xStart, read.xStep, span.c0, span.c1, block.width)) {
        if (!ReadPiece(dataset, read, masks, part, rows, tally)) return false;
      }
      return true;
    }
    if (cutRows) {
      for (const Run& part : CutRun(rows, read.yStart, read.yStep, span.r0, span.r1, block.height)) {
        if (!ReadPiece(dataset, read, masks, columns, part, tally)) return false;
      }
      return true;
    }
    const bool oneBlock = span.c1 - span.c0 == 1 && span.r1 - span.r0 == 1;
    char where[96];
    if (oneBlock) {
      std::snprintf(where, sizeof where, "block %d,%d of level %d", span.c0, span.r0, read.level);
    } else {
      std::snprintf(where, sizeof where, "blocks %d-%d,%d-%d of level %d", span.c0, span.c1 - 1, span.r0, span.r1 - 1,
                    read.level);
    }
    if (knownBad) {
      tally->lost.emplace_back(span, std::string(where) + ": " + *knownBad);
      ZeroOutputs(read, columns, rows);
      return true;
    }
    // GDAL's message of the read that failed, kept before the block is tried alone.
    const std::string message = GdalMessage();
    if (oneBlock && !trimmed) {
      if (!BlockReadsAlone(dataset, read, masks, span.c0, span.r0)) {
        tally->bad.emplace_back(span, GdalMessage());
        tally->lost.emplace_back(span, std::string(where) + ": " + tally->bad.back().second);
        ZeroOutputs(read, columns, rows);
        return true;
      }
      if (read.resampling != Resampling::Nearest && (across > 2 || down > 2)) {
        // The block reads alone, so the read failed in a bad block next to it that GDAL's
        // averaging and bilinear reads reach a level pixel or so into, past an output's
        // footprint: the outputs at the block's edges are read apart from the rest.
        const std::vector<Run> xs = Trim(columns, read.xStart, read.xStep), ys = Trim(rows, read.yStart, read.yStep);
        for (const Run& y : ys) {
          for (const Run& x : xs) {
            if (!ReadPiece(dataset, read, masks, x, y, tally, true)) return false;
          }
        }
        return true;
      }
    }
    tally->lost.emplace_back(span, std::string(where) + ": " + message);
    ZeroOutputs(read, columns, rows);
    return true;
  }

  // Whether block (column, row) of the read's level reads by itself in every band of the read
  // (or their masks when `masks`).
  bool BlockReadsAlone(GDALDatasetH dataset, const WindowRead& read, bool masks, int32_t column, int32_t row) const {
    const int overview = overviewOf_.at(static_cast<size_t>(read.level));
    for (int32_t i = 0; i < read.bandCount; ++i) {
      GDALRasterBandH band = LevelBand(dataset, read.bands[i], overview);
      if (band != nullptr && masks) band = GDALGetMaskBand(band);
      if (!BlockReads(band, info_.levels.at(read.level), info_.blocks.at(read.level), column, row)) return false;
    }
    return true;
  }

  // A run of three or more outputs as its first, its middle and its last outputs; a shorter one
  // as it is.
  static std::vector<Run> Trim(const Run& run, double start, double step) {
    if (run.end - run.first < 3) return {run};
    const double second = start + (run.first + 1) * step, last = start + (run.end - 1) * step;
    return {{run.first, run.first + 1, run.lo, second},
            {run.first + 1, run.end - 1, second, last},
            {run.end - 1, run.end, last, run.hi}};
  }

  bool ReadRun(GDALDatasetH dataset, const WindowRead& read, bool masks, const Run& columns, const Run& rows) const {
    // GDAL reads whole pixels; the fractional window steers its resampling.
    int x0, x1, y0, y1;
    PixelsOf(columns, &x0, &x1);
    PixelsOf(rows, &y0, &y1);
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
    const int overview = overviewOf_.at(static_cast<size_t>(read.level));
    GDALDatasetH levelDataset = masks ? nullptr : LevelDataset(dataset, overview, read.bands, read.bandCount);
    if (levelDataset != nullptr) {
      // All bands in one read: pixel-interleaved files decode each block once.
      std::vector<int> bandMap(read.bands, read.bands + read.bandCount);
      for (int& b : bandMap) ++b;
      return GDALDatasetRasterIOEx(levelDataset, GF_Read, x0, y0, x1 - x0, y1 - y0, data, width, height,
                                   ToGdalType(read.format), read.bandCount, bandMap.data(), read.pixelSpacing,
                                   read.lineSpacing, read.bandSpacing, &extra) == CE_None;
    }
    for (int32_t i = 0; i < read.bandCount; ++i) {
      GDALRasterBandH band = LevelBand(dataset, read.bands[i], overview);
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
  const std::vector<int> overviewOf_;   // GDAL's overview index of each level; -1 for level 0
  const GdalColours colours_;
  HandlePool<GDALDatasetH> datasets_;
  mutable std::mutex badLock_;
  mutable std::vector<std::pair<BadBlockKey, std::pair<BlockSpan, std::string>>> badBlocks_;
};

}  // namespace

std::unique_ptr<RasterBackend> OpenGdalBackend(const char* path) {
  QuietGdalErrors quiet;
  GDALDatasetH dataset = OpenLocalRaster(path);
  if (dataset == nullptr) return nullptr;
  RasterInfo info;
  std::vector<int> overviewOf;
  GdalColours colours;
  if (!CheckNotOnlyAContainer(dataset) || !DescribeRaster(dataset, &info, &overviewOf, &colours) ||
      !JpegHoldsItsBlocks(dataset, path, info) ||
      !KeepReadableLevels(dataset, &info, &overviewOf)) {
    GDALClose(dataset);
    return nullptr;
  }
  return std::make_unique<GdalBackend>(path, dataset, std::move(info), std::move(overviewOf), std::move(colours));
}

}  // namespace vemo::component
