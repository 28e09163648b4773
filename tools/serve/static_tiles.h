// A whole tile pyramid written as static files, in parallel: Deep Zoom (NAME.dzi, NAME_files/L/C_R.jpg)
// or XYZ (Z/X/Y.jpg, full tiles padded with black), each with an OpenSeadragon page beside it.
// Every file is written under a hidden temporary name in its folder and renamed, so a tile that
// exists is complete: an interrupted run leaves no half tile, and a rerun skips what exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vemo_serve {

enum class Layout { DeepZoom, Xyz };

// Tile i of the whole enumeration (levels from the smallest, rows, columns) belongs to shard
// i mod count: shards 0..count-1 together write each tile once.
struct Shard {
  int index = 0;
  int count = 1;
};

struct TilesOptions {
  Layout layout = Layout::DeepZoom;
  int tileSize = 256;  // Deep Zoom: TileSize, with an overlap of 1
  int quality = 85;
  Shard shard;
  int threads = 1;
};

struct TilesResult {
  int64_t written = 0;
  int64_t skipped = 0;  // complete already
};

// Writes the tiles of `image` into `outdir` (made if missing). `progress` is called on the
// calling thread with the fraction done. std::runtime_error with the tile and the reason when
// one cannot be made or written; tiles written before stay.
TilesResult WriteTiles(const std::string& image, const std::filesystem::path& outdir, const TilesOptions& options,
                       const std::function<void(double)>& progress);

}  // namespace vemo_serve
