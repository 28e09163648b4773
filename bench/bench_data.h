// The end-to-end images, made once and kept in the benchmark's data folder: the default sample
// (a pyramidal TIFF in JPEG tiles) and a JPEG 2000 copy of it.
#pragma once

#include <string>

namespace vemo_bench {

struct BenchFiles {
  std::string tiff;
  std::string jp2;  // empty when GDAL has no JPEG 2000 writer
};

// Makes the files for a size x size picture in `folder` unless they are there already, then
// reads them through once so that every peer starts with them in the page cache.
// Empty paths (and a message) on failure.
BenchFiles PrepareBenchFiles(const std::string& folder, int size);

}  // namespace vemo_bench
