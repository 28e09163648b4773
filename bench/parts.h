// The parts of the benchmark and what they share.
#pragma once

#include "bench_data.h"

#include <string>
#include <vector>

namespace vemo_bench {

struct Config {
  bool quick = false;
  int imageSize = 20000;
  int positions = 20;         // per level, end to end
  int overheadRepeats = 200;  // per figure, library overhead
  int viewsPerThread = 40;    // scaling
  std::vector<int> threads;   // scaling's host thread counts; empty: 1, 2, 4 and the cores
  bool gdal = true;           // the peers to run beside the library
  bool vips = true;
  std::string dataFolder;
};

// GetBitmap over a component that only memsets, against memcpy of the same bytes.
void RunOverhead(const Config& config);
// Views at levels 0, -2, -4, -6, cold and warm, against GDAL and libvips.
void RunEndToEnd(const Config& config, const BenchFiles& files);
// The library alone on one file, its samples printed for the process that started this one.
int RunEndToEndChild(const Config& config, const std::string& path);
// Warm views at levels 0, -2, -4, -6 against a memcpy of their bytes; level -6 against the
// file's overview (its pixels) and GDAL (its time).
void RunWarm(const Config& config, const BenchFiles& files);
// Views per second with 1, 2, 4 and all cores (or config.threads) panning on one handle.
void RunScaling(const Config& config, const BenchFiles& files);
// The library's peak resident size against its tile cache bound; best in a process of its own.
void RunMemory(const Config& config, const BenchFiles& files);

// The first fitted view of striped files without overviews, beside GDAL's one pass over them; then
// the opening of deeper ones, which measures their display range.
void RunFitted(const Config& config);
// One figure of it, "ok milliseconds peak-growth-MiB" on stdout, for the process that started this one.
int RunFittedChild(const std::string& peer, const std::string& path);

// The tile cache bound that the component takes from VEMO_CACHE_MB, in MiB.
double CacheBoundMiB();

}  // namespace vemo_bench
