#include "static_tiles.h"

#include "encode.h"
#include "image_set.h"
#include "pages.h"
#include "render_tile.h"
#include "tile_pyramid.h"
#include "viewer_script.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vemo_serve {

namespace fs = std::filesystem;

namespace {

struct Grid {
  Layout layout;
  Size image;
  int tileSize;
  int levels;
  std::vector<int64_t> firstIndex;  // of each level in the enumeration, and the total at the end

  Size Count(int level) const {
    return layout == Layout::DeepZoom ? DeepZoomTileCount(image, DeepZoomGrid{tileSize, 1}, level)
                                      : XyzTileCount(image, tileSize, level);
  }
};

Grid MakeGrid(Layout layout, Size image, int tileSize) {
  Grid g{layout, image, tileSize, 1 + (layout == Layout::DeepZoom ? DeepZoomMaxLevel(image) : XyzMaxZoom(image, tileSize)), {0}};
  for (int level = 0; level < g.levels; ++level) {
    const Size c = g.Count(level);
    g.firstIndex.push_back(g.firstIndex.back() + c.width * c.height);
  }
  return g;
}

struct Tile {
  int level;
  int64_t column;
  int64_t row;
};

Tile TileAt(const Grid& g, int64_t index) {
  int level = 0;
  while (g.firstIndex[static_cast<size_t>(level) + 1] <= index) ++level;
  const int64_t within = index - g.firstIndex[static_cast<size_t>(level)];
  const int64_t columns = g.Count(level).width;
  return {level, within % columns, within / columns};
}

// Writes `bytes` to a hidden name beside `target`, then renames it over the target. The
// temporary name is fixed, so a rerun overwrites what an interrupted run left.
void WriteWhole(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.parent_path() / ('.' + target.filename().string()).append(".part");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::error_code error;
  fs::rename(temp, target, error);
  if (error) throw std::runtime_error("cannot write " + target.string() + ": " + error.message());
}

fs::path TilePath(const fs::path& tilesDir, const Grid& g, const Tile& t) {
  if (g.layout == Layout::DeepZoom) {
    return tilesDir / std::to_string(t.level) / (std::to_string(t.column) + "_" + std::to_string(t.row) + ".jpg");
  }
  return tilesDir / std::to_string(t.level) / std::to_string(t.column) / (std::to_string(t.row) + ".jpg");
}

void MakeFolders(const fs::path& tilesDir, const Grid& g) {
  for (int level = 0; level < g.levels; ++level) {
    if (g.layout == Layout::DeepZoom) {
      fs::create_directories(tilesDir / std::to_string(level));
    } else {
      for (int64_t x = 0; x < g.Count(level).width; ++x) fs::create_directories(tilesDir / std::to_string(level) / std::to_string(x));
    }
  }
}

// The OpenSeadragon tile source of an XYZ pyramid: a world of whole tiles, the image at its top left.
std::string XyzTileSource(const Grid& g) {
  const Size top = g.Count(g.levels - 1);
  return "{width: " + std::to_string(top.width * g.tileSize) + ", height: " + std::to_string(top.height * g.tileSize) +
         ", tileSize: " + std::to_string(g.tileSize) + ", minLevel: 0, maxLevel: " + std::to_string(g.levels - 1) +
         ", getTileUrl: function (z, x, y) { return z + \"/\" + x + \"/\" + y + \".jpg\"; }}";
}

// The descriptor, the page and the viewer script: small, written by every shard alike.
void WriteSideFiles(const fs::path& outdir, const std::string& name, const Grid& g) {
  if (!ViewerScript().empty()) WriteWhole(outdir / "openseadragon.min.js", std::string(ViewerScript()));
  if (g.layout == Layout::DeepZoom) {
    WriteWhole(outdir / (name + ".dzi"), DeepZoomDescriptor(g.image, DeepZoomGrid{g.tileSize, 1}, "jpg"));
    WriteWhole(outdir / (name + ".html"),
               ViewerPage(name, "openseadragon.min.js", JsString(EncodePathSegment(name) + ".dzi"), !ViewerScript().empty()));
  } else {
    WriteWhole(outdir / "index.html", ViewerPage(name, "openseadragon.min.js", XyzTileSource(g), !ViewerScript().empty()));
  }
}

}  // namespace

TilesResult WriteTiles(const std::string& imagePath, const fs::path& outdir, const TilesOptions& options,
                       const std::function<void(double)>& progress) {
  ReaderPool readers(imagePath, options.threads);
  const std::string name = fs::path(imagePath).stem().string();
  const Grid grid = MakeGrid(options.layout, readers.size(), options.tileSize);
  const fs::path tilesDir = options.layout == Layout::DeepZoom ? outdir / (name + "_files") : outdir;
  fs::create_directories(outdir);
  MakeFolders(tilesDir, grid);
  WriteSideFiles(outdir, name, grid);

  const int64_t total = grid.firstIndex.back();
  const int64_t mine = total / options.shard.count + (total % options.shard.count > options.shard.index ? 1 : 0);
  std::atomic<int64_t> next{options.shard.index};
  std::atomic<int64_t> written{0}, skipped{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::string failure;
  int running = options.threads;

  const auto work = [&] {
    const vemo_host::ComSession com;
    try {
      if (!com.ok()) throw std::runtime_error("COM could not be initialised on a worker thread");
      for (int64_t i = next.fetch_add(options.shard.count); i < total && !failed;
           i = next.fetch_add(options.shard.count)) {
        const Tile t = TileAt(grid, i);
        const fs::path path = TilePath(tilesDir, grid, t);
        std::error_code error;
        if (fs::exists(path, error)) {
          ++skipped;
          continue;
        }
        const std::optional<TileView> view =
            options.layout == Layout::DeepZoom
                ? DeepZoomTile(grid.image, DeepZoomGrid{grid.tileSize, 1}, t.level, t.column, t.row)
                : XyzTile(grid.image, grid.tileSize, t.level, t.column, t.row);
        if (!view) throw std::runtime_error(path.string() + ": the tile's view is too large for GetBitmap");
        try {
          const ReaderPool::Lease lease = readers.Acquire();
          WriteWhole(path, RenderTile(lease.handle(), *view, TileFormat::Jpeg, options.quality));
        } catch (const std::runtime_error& e) {
          throw std::runtime_error(path.string() + ": " + e.what());
        }
        ++written;
      }
    } catch (const std::exception& e) {
      const std::lock_guard lock(mutex);
      if (!failed.exchange(true)) failure = e.what();
    }
    const std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };
  std::vector<std::jthread> workers;
  for (int i = 0; i < options.threads; ++i) workers.emplace_back(work);
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      lock.unlock();
      if (progress && mine > 0) progress(static_cast<double>(written + skipped) / mine);
      lock.lock();
    }
  }
  workers.clear();
  if (failed) throw std::runtime_error(failure);
  if (progress) progress(1.0);
  return {written, skipped};
}

}  // namespace vemo_serve
