// The three parts of the benchmark and what they share.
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
  bool gdal = true;           // the peers to run beside the library
  bool vips = true;
  std::string dataFolder;
};

// 1. GetBitmap over a component that only memsets, against memcpy of the same bytes.
void RunOverhead(const Config& config);
// 2. Views at levels 0, -2, -4, -6, cold and warm, against GDAL and libvips.
void RunEndToEnd(const Config& config, const BenchFiles& files);
// 3. Views per second with 1, 2, 4 and all cores panning on one handle.
void RunScaling(const Config& config, const BenchFiles& files);

// "peak RSS 123 MiB" from getrusage, for the line after each part.
std::string PeakResident();

}  // namespace vemo_bench
