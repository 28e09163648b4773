#include "scene/tiled_backend.h"

#include "core/read_damage.h"
#include "core/reason.h"

#include "scene/pool/thread_shares.h"
#include "scene/pool/work_pool.h"
#include "scene/resample/resample.h"
#include "scene/sample_convert.h"
#include "scene/tiles/shared_cache.h"
#include "scene/tiles/tile_cache.h"
#include "scene/virtual_levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vemo::component {
namespace {

resample::Filter FilterOf(Resampling resampling) {
  switch (resampling) {
    case Resampling::Nearest: return resample::Filter::Nearest;
    case Resampling::Average: return resample::Filter::Area;
    case Resampling::Bilinear: return resample::Filter::Bilinear;
  }
  return resample::Filter::Nearest;
}

// Rows per resampling strip. Waking a worker costs about what resampling a couple of million
// samples does, so strips are cut by work, not by thread count alone.
int32_t StripRows(const resample::ResamplePlan& plan, int32_t channels, int32_t threads) {
  double perSample = 1;
  switch (plan.filter) {
    case resample::Filter::Nearest: perSample = plan.contiguous ? 0.5 : 1; break;
    case resample::Filter::Bilinear: perSample = 4; break;
    case resample::Filter::Area: perSample = (std::ceil(plan.x.step) + 1) * (std::ceil(plan.y.step) + 1); break;
  }
  constexpr double kWorkPerStrip = 2e6;
  const int32_t rows = plan.y.count;
  const double work = perSample * plan.x.count * static_cast<double>(channels) * rows;
  const auto strips = static_cast<int32_t>(std::clamp(work / kWorkPerStrip, 1.0, 2.0 * threads));
  return std::max(8, (rows + strips - 1) / strips);
}

// The bytes of level pixels whose tiles one read may hold at once: a zoomed-out view of a level
// far larger than itself (a strip file without overviews seen whole) is read in bands of output
// rows, each holding the tiles of its own footprint only.
constexpr double kMaxMosaicBytes = 64.0 * 1024 * 1024;

class TiledBackend final : public RasterBackend {
 public:
  TiledBackend(std::unique_ptr<TileSource> source, tiles::TileCache& cache, pool::WorkPool& pool)
      : source_(WithVirtualLevels(std::move(source))), cache_(cache), pool_(pool), id_(tiles::NewSourceId()) {}

  ~TiledBackend() override { cache_.EraseSource(id_); }

  const RasterInfo& Info() const override { return source_->Info(); }

  bool ReadWindow(const WindowRead& read) override {
    if (read.outWidth <= 0 || read.outHeight <= 0) return true;
    const double bytes = read.width * read.height * read.bandCount * source_->SampleBytes();
    const auto parts = static_cast<int32_t>(std::clamp(std::ceil(bytes / kMaxMosaicBytes), 1.0, 1.0 * read.outHeight));
    if (parts == 1) return ReadRows(read);
    const int32_t rows = (read.outHeight + parts - 1) / parts;
    for (int32_t begin = 0; begin < read.outHeight; begin += rows) {
      WindowRead part = read;
      part.yStart = read.yStart + begin * read.yStep;
      part.outHeight = std::min(rows, read.outHeight - begin);
      part.y = std::max(read.y, part.yStart);
      part.height = std::min(read.y + read.height, part.yStart + part.outHeight * read.yStep) - part.y;
      part.data = read.data + begin * read.lineSpacing;
      if (!ReadRows(part)) return false;
    }
    return true;
  }

 private:
  // One read whose tiles are all held while its output is resampled.
  bool ReadRows(const WindowRead& read) {
    const LevelSize size = Info().levels.at(static_cast<size_t>(read.level));
    // Every output pixel's centre lies inside the level: all of them are mapped.
    const resample::AxisMap x{read.xStart, read.xStep, size.width, 0, read.outWidth};
    const resample::AxisMap y{read.yStart, read.yStep, size.height, 0, read.outHeight};
    const resample::ResamplePlan plan = resample::PlanResample(x, y, FilterOf(read.resampling));
    resample::Mosaic mosaic;
    if (!(read.uncached ? FetchArea(read, plan, &mosaic) : FetchTiles(read, plan, &mosaic))) return false;
    const int32_t sampleBytes = mosaic.sampleBytes;
    const bool direct = read.format == (sampleBytes == 1 ? SampleFormat::UInt8 : SampleFormat::UInt16) &&
                        read.bandSpacing == sampleBytes && read.pixelSpacing == read.bandCount * sampleBytes &&
                        reinterpret_cast<uintptr_t>(read.data) % sampleBytes == 0 && read.lineSpacing % sampleBytes == 0;
    const std::ptrdiff_t packedRow = std::ptrdiff_t{read.outWidth} * read.bandCount * sampleBytes;
    const int32_t strip = StripRows(plan, read.bandCount, pool_.Workers() + 1);
    const auto strips = static_cast<size_t>((read.outHeight + strip - 1) / strip);
    // Items must not throw: a strip that runs out of memory fails the read.
    std::atomic<bool> ok{true};
    pool_.Run(strips, [&](size_t k) {
      const int32_t begin = static_cast<int32_t>(k) * strip;
      const int32_t rows = std::min(strip, read.outHeight - begin);
      try {
        if (direct) {
          const resample::Output out{read.data, read.lineSpacing, read.outWidth, read.outHeight};
          resample::ResampleRows(plan, mosaic, out, begin, begin + rows);
          return;
        }
        // Another sample format or layout: the strip is resampled packed, then converted.
        std::vector<std::byte> packed(static_cast<size_t>(packedRow * rows));
        const resample::Output out{packed.data(), packedRow, read.outWidth, rows};
        resample::AxisMap stripY = y;
        stripY.start = y.start + begin * y.step;
        stripY.count = rows;
        resample::ResampleRows(resample::PlanResample(x, stripY, plan.filter), mosaic, out, 0, rows);
        ConvertSamples(packed.data(), sampleBytes, read.outWidth, rows, read.bandCount, read, begin);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    });
    return ok;
  }

  // The plan's read ranges decoded as one tile of their own, neither found in the cache nor kept:
  // a strip file's cache tiles are hundreds of strips, of which a sample needs one. When it does
  // not decode whole, it is one damaged part (with read.damage; else it fails the read).
  bool FetchArea(const WindowRead& read, const resample::ResamplePlan& plan, resample::Mosaic* mosaic) {
    const PixelArea area{plan.xRead.lo, plan.yRead.lo, plan.xRead.hi, plan.yRead.hi};
    mosaic->channels = read.bandCount;
    mosaic->sampleBytes = source_->SampleBytes();
    mosaic->xEdges = {area.x0, area.x1};
    mosaic->yEdges = {area.y0, area.y1};
    ClearReason();
    tiles::TilePtr tile = source_->DecodeArea(read.level, area, read.bands, read.bandCount, 1);
    if (read.damage != nullptr) read.damage->Need(read.level, 0, 1, 0, 1, "area");
    if (tile == nullptr || tile->partial) {
      if (read.damage == nullptr) return tile == nullptr ? false : Fail("%s", LastReason());
      read.damage->Damaged(read.level, 0, 0, LastReason()[0] != '\0' ? LastReason() : "the area did not decode");
    }
    if (tile != nullptr && read.damage != nullptr) read.damage->Drawn();
    if (tile == nullptr) tile = BackgroundTile(area.x1 - area.x0, area.y1 - area.y0, *mosaic);
    mosaic->tiles = {tile};
    return tile != nullptr;
  }

  // A tile of zeros in the mosaic's layout; null, with the reason, when memory runs out.
  static tiles::TilePtr BackgroundTile(int32_t width, int32_t height, const resample::Mosaic& mosaic) {
    std::shared_ptr<tiles::Tile> background = tiles::NewTile(width, height, mosaic.channels, mosaic.sampleBytes);
    if (!background) {
      Fail("out of memory for a background tile");
      return nullptr;
    }
    std::memset(background->pixels.get(), 0, background->Bytes());
    return background;
  }

  // The tiles that hold the plan's read ranges, from the cache or decoded, as one mosaic. A tile
  // that does not decode is background there (with read.damage; else it fails the read).
  bool FetchTiles(const WindowRead& read, const resample::ResamplePlan& plan, resample::Mosaic* mosaic) {
    const tiles::TileGrid& grid = source_->Grid(read.level);
    const int32_t c0 = tiles::TileAt(grid.xEdges, plan.xRead.lo);
    const int32_t c1 = tiles::TileAt(grid.xEdges, plan.xRead.hi - 1) + 1;
    const int32_t r0 = tiles::TileAt(grid.yEdges, plan.yRead.lo);
    const int32_t r1 = tiles::TileAt(grid.yEdges, plan.yRead.hi - 1) + 1;
    mosaic->channels = read.bandCount;
    mosaic->sampleBytes = source_->SampleBytes();
    mosaic->xEdges.assign(grid.xEdges.begin() + c0, grid.xEdges.begin() + c1 + 1);
    mosaic->yEdges.assign(grid.yEdges.begin() + r0, grid.yEdges.begin() + r1 + 1);
    const int32_t columns = c1 - c0;
    const auto count = static_cast<size_t>(columns) * static_cast<size_t>(r1 - r0);
    mosaic->tiles.assign(count, nullptr);
    const std::string layout = tiles::LayoutKey(read.bands, read.bandCount, mosaic->sampleBytes);
    const auto keyOf = [&](size_t i) {
      return tiles::TileKey{id_, read.level, c0 + static_cast<int32_t>(i % static_cast<size_t>(columns)),
                            r0 + static_cast<int32_t>(i / static_cast<size_t>(columns)), layout};
    };
    // Kept tiles are taken here; only the others are worth waking workers for.
    std::vector<size_t> missing;
    for (size_t i = 0; i < count; ++i) {
      mosaic->tiles[i] = cache_.Find(keyOf(i));
      if (!mosaic->tiles[i]) missing.push_back(i);
    }
    // Why each missing tile that did not decode whole failed, carried back from the pool's
    // threads to this one (empty when nothing was said: "the tile did not decode").
    std::vector<std::string> reasons(missing.size());
    if (!missing.empty()) {
      // Workers that this batch leaves free may help inside its decodes; counting only free ones
      // keeps many host threads at once from each starting decoder threads of their own.
      const std::vector<Job> jobs = PlanJobs(read.level, missing, keyOf, pool_.FreeWorkers() + 1);
      pool_.Run(jobs.size(), [&](size_t j) {
        const std::vector<size_t>& job = jobs[j].cells;
        const int32_t threads = jobs[j].threads;
        // The reason comes from the thread that decoded the tile, this one or another.
        try {
          if (job.size() > 1) return DecodeGroup(read, job, missing, keyOf, threads, mosaic, &reasons);
          const size_t k = job[0], i = missing[k];
          const tiles::TileKey key = keyOf(i);
          mosaic->tiles[i] = cache_.GetOrDecode(
              key,
              [&](std::string* why) {
                ClearReason();
                tiles::TilePtr tile =
                    source_->DecodeTile(read.level, key.column, key.row, read.bands, read.bandCount, threads);
                try {
                  if (!tile || tile->partial) *why = LastReason();
                } catch (const std::bad_alloc&) {
                  why->clear();
                }
                return tile;
              },
              &reasons[k]);
        } catch (const std::bad_alloc&) {
          for (const size_t k : job) {
            mosaic->tiles[missing[k]] = nullptr;
            reasons[k] = "out of memory";   // short enough to need no allocation
          }
        }
      });
    }
    if (!Settle(read, missing, reasons, keyOf, mosaic)) return false;
    NoteDrawn(plan, keyOf, *mosaic);
    return true;
  }

  // Tells the cache which pixels of each of the mosaic's tiles the read ranges take, so that it
  // knows when a tile has been read all over (tile_cache.h).
  template <typename KeyOf>
  void NoteDrawn(const resample::ResamplePlan& plan, const KeyOf& keyOf, const resample::Mosaic& mosaic) {
    if (!cache_.TracksDrawn()) return;   // a viewer's cache: nothing to note on each view
    const size_t columns = mosaic.xEdges.size() - 1;
    for (size_t i = 0; i < mosaic.tiles.size(); ++i) {
      const int32_t x = mosaic.xEdges[i % columns], y = mosaic.yEdges[i / columns];
      cache_.NoteDrawn(keyOf(i),
                       tiles::PixelBox{plan.xRead.lo - x, plan.yRead.lo - y, plan.xRead.hi - x, plan.yRead.hi - y});
    }
  }

  // The missing cells (indices into `missing`) in decode jobs: the cells of one decode group
  // together, every other cell alone.
  template <typename KeyOf>
  std::vector<std::vector<size_t>> GroupJobs(int32_t level, const std::vector<size_t>& missing, const KeyOf& keyOf) {
    std::vector<std::vector<size_t>> jobs;
    std::vector<std::pair<int64_t, size_t>> groups;   // group, its job; few per view
    for (size_t k = 0; k < missing.size(); ++k) {
      const tiles::TileKey key = keyOf(missing[k]);
      const int64_t group = source_->DecodeGroup(level, key.column, key.row);
      const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
      if (group < 0 || found == groups.end()) {
        if (group >= 0) groups.emplace_back(group, jobs.size());
        jobs.push_back({k});
      } else {
        jobs[found->second].push_back(k);
      }
    }
    return jobs;
  }

  // Decode jobs, each the cells (indices into `missing`) that it decodes and its threads.
  struct Job {
    std::vector<size_t> cells;
    int32_t threads = 1;
  };

  // The missing cells in decode jobs on `threads` threads, shared by the jobs' work: the cells of
  // one decode group together, every other cell alone.
  template <typename KeyOf>
  std::vector<Job> PlanJobs(int32_t level, const std::vector<size_t>& missing, const KeyOf& keyOf, int32_t threads) {
    const auto workOf = [&](const std::vector<size_t>& cells) {
      const CellBox box = BoxOf(cells, missing, keyOf);
      return source_->DecodeWork(level, box.c0, box.r0, box.c1, box.r1);
    };
    std::vector<Job> jobs;
    std::vector<double> work;
    for (std::vector<size_t>& cells : GroupJobs(level, missing, keyOf)) {
      work.push_back(workOf(cells));
      jobs.push_back({std::move(cells), 1});
    }
    const std::vector<int32_t> shares = pool::ThreadShares(work, threads);
    for (size_t j = 0; j < jobs.size(); ++j) jobs[j].threads = shares[j];
    return jobs;
  }

  // Cells [c0, c1) x [r0, r1).
  struct CellBox {
    int32_t c0 = INT32_MAX, r0 = INT32_MAX, c1 = 0, r1 = 0;
  };

  // The box around the cells (indices into `missing`).
  template <typename KeyOf>
  static CellBox BoxOf(const std::vector<size_t>& cells, const std::vector<size_t>& missing, const KeyOf& keyOf) {
    CellBox box;
    for (const size_t k : cells) {
      const tiles::TileKey key = keyOf(missing[k]);
      box.c0 = std::min(box.c0, key.column), box.c1 = std::max(box.c1, key.column + 1);
      box.r0 = std::min(box.r0, key.row), box.r1 = std::max(box.r1, key.row + 1);
    }
    return box;
  }

  // Decodes the cells of one group in one call over their bounding box and cuts it into the
  // cells, which the cache keeps (unless another view is decoding them) and the mosaic takes.
  template <typename KeyOf>
  void DecodeGroup(const WindowRead& read, const std::vector<size_t>& job, const std::vector<size_t>& missing,
                   const KeyOf& keyOf, int32_t threads, resample::Mosaic* mosaic, std::vector<std::string>* reasons) {
    const tiles::TileGrid& grid = source_->Grid(read.level);
    const auto [c0, r0, c1, r1] = BoxOf(job, missing, keyOf);
    ClearReason();
    const tiles::TilePtr whole = source_->DecodeCells(read.level, c0, r0, c1, r1, read.bands, read.bandCount, threads);
    const std::string why = !whole || whole->partial ? LastReason() : "";
    const int32_t x0 = grid.xEdges[static_cast<size_t>(c0)], y0 = grid.yEdges[static_cast<size_t>(r0)];
    for (const size_t k : job) {
      const tiles::TileKey key = keyOf(missing[k]);
      const auto c = static_cast<size_t>(key.column), r = static_cast<size_t>(key.row);
      tiles::TilePtr cell;
      if (whole) {
        cell = tiles::CropTile(*whole, grid.xEdges[c] - x0, grid.yEdges[r] - y0, grid.xEdges[c + 1] - grid.xEdges[c],
                               grid.yEdges[r + 1] - grid.yEdges[r]);
      }
      if (cell && !cell->partial) cache_.Put(key, cell);
      if (!cell || cell->partial) (*reasons)[k] = whole && !cell ? "out of memory" : why;
      mosaic->tiles[missing[k]] = std::move(cell);
    }
  }

  // Notes the mosaic's tiles in the read's damage and puts background in place of those that did
  // not decode; or, without damage, fails the read at the first tile not drawn whole.
  template <typename KeyOf>
  bool Settle(const WindowRead& read, const std::vector<size_t>& missing, const std::vector<std::string>& reasons,
              const KeyOf& keyOf, resample::Mosaic* mosaic) {
    std::vector<const std::string*> reasonOf(mosaic->tiles.size(), nullptr);
    for (size_t k = 0; k < missing.size(); ++k) {
      const tiles::TilePtr& tile = mosaic->tiles[missing[k]];
      if (tile == nullptr || tile->partial) reasonOf[missing[k]] = &reasons[k];
    }
    const size_t columns = mosaic->xEdges.size() - 1;
    if (read.damage != nullptr && !mosaic->tiles.empty()) {
      const tiles::TileKey first = keyOf(0), last = keyOf(mosaic->tiles.size() - 1);
      read.damage->Need(read.level, first.column, last.column + 1, first.row, last.row + 1, "tile");
    }
    std::vector<tiles::TilePtr> backgrounds;   // one per tile size, shared by the read's lost tiles
    for (size_t i = 0; i < mosaic->tiles.size(); ++i) {
      tiles::TilePtr& tile = mosaic->tiles[i];
      if (tile != nullptr && read.damage != nullptr) read.damage->Drawn();
      if (reasonOf[i] == nullptr) continue;
      const char* reason = reasonOf[i]->empty() ? "the tile did not decode" : reasonOf[i]->c_str();
      if (read.damage == nullptr) return Fail("%s", reason);
      const tiles::TileKey key = keyOf(i);
      read.damage->Damaged(read.level, key.column, key.row, reason);
      if (tile != nullptr) continue;
      const size_t c = i % columns, r = i / columns;
      const int32_t width = mosaic->xEdges[c + 1] - mosaic->xEdges[c];
      const int32_t height = mosaic->yEdges[r + 1] - mosaic->yEdges[r];
      for (const tiles::TilePtr& b : backgrounds) {
        if (b->width == width && b->height == height) tile = b;
      }
      if (tile != nullptr) continue;
      tile = BackgroundTile(width, height, *mosaic);
      if (tile == nullptr) return false;
      backgrounds.push_back(tile);
    }
    return true;
  }

  const std::unique_ptr<TileSource> source_;
  tiles::TileCache& cache_;
  pool::WorkPool& pool_;
  const uint64_t id_;
};

}  // namespace

std::unique_ptr<RasterBackend> NewTiledBackend(std::unique_ptr<TileSource> source, tiles::TileCache& cache,
                                               pool::WorkPool& pool) {
  return std::make_unique<TiledBackend>(std::move(source), cache, pool);
}

}  // namespace vemo::component
