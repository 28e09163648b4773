// The library's peak resident size while panning decodes about twice what the tile cache may
// hold, in a process of its own (no peer's memory is counted): the caches must keep to their bounds.
#include "parts.h"
#include "peers.h"
#include "stats.h"
#include "scene/tiles/shared_cache.h"

#include <gdal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vemo_bench {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Starts the peak resident size again from the current one (Linux: clear_refs 5).
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Level-0 views in reading order, tile rows left to right, `count` of them at most.
std::vector<View> RasterPan(int imageSize, int count) {
  std::vector<View> views;
  for (int y = 0; y + OutHeight() <= imageSize; y += OutHeight()) {
    for (int x = 0; x + OutWidth() <= imageSize; x += OutWidth()) {
      if (static_cast<int>(views.size()) == count) return views;
      views.push_back({x, y, 0});
    }
  }
  return views;
}

}  // namespace

double CacheBoundMiB() { return static_cast<double>(vemo::tiles::ConfiguredCacheBytes()) / kMiB; }

void RunMemory(const Config& config, const BenchFiles& files) {
  // The library's reads through GDAL also fill GDAL's block cache, bounded on its own.
  const double gdalBound = static_cast<double>(GDALGetCacheMax64()) / kMiB;
  const double tileBound = CacheBoundMiB();
  const double bound = tileBound + gdalBound;
  const double viewMiB = static_cast<double>(OutStride()) * OutHeight() / kMiB;
  const int count = std::max(50, static_cast<int>(2.0 * bound / viewMiB) + 1);
  std::printf("## 4. Memory: the library alone, panning at level 0 in reading order\n\n");
  std::printf("Tile cache bound %.0f MiB plus GDAL's block cache bound %.0f MiB (GDAL_CACHEMAX, as the component "
              "sets it for a host that has not) = %.0f MiB. Up to %d views per file, %.2f MiB of pixels each.\n\n",
              tileBound, gdalBound, bound, count, viewMiB);
  Table table({"file", "views", "pixels read MiB", "resident before MiB", "peak resident MiB", "peak - before MiB",
               "(peak - before) / bounds"});
  std::vector<std::string> verdicts;
  // The target: growth within the bounds plus 64 MiB for what no cache counts.
  const double allowed = bound + 64;
  for (const std::string& path : {files.tiff, files.jp2}) {
    if (path.empty()) continue;
    // Each file from the resident size the one before left, so its own peak is measured.
    if (!ResetPeak()) std::printf("(the peak could not be reset: it includes the set-up)\n\n");
    const double before = StatusMiB("VmRSS");
    const std::vector<View> views = RasterPan(config.imageSize, count);
    bool ok = false;
    if (const std::unique_ptr<Peer> peer = MakeVemoPeer(path)) {
      ok = std::all_of(views.begin(), views.end(), [&peer](const View& v) { return peer->Read(v); });
    }
    const double peak = StatusMiB("VmHWM");
    table.AddRow({path.substr(path.find_last_of('/') + 1), ok ? std::to_string(views.size()) : "failed",
                  Fixed(static_cast<double>(views.size()) * viewMiB, 0), Fixed(before, 0), Fixed(peak, 0),
                  Fixed(peak - before, 0), Ratio(peak - before, bound)});
    const std::string name = path.substr(path.find_last_of('/') + 1);
    verdicts.push_back("- " + name + ": " + Fixed(peak - before, 0) + " MiB against " + Fixed(allowed, 0) +
                       " MiB (the bounds + 64 MiB): " + (peak - before <= allowed ? "met" : "not met"));
  }
  table.Print();
  for (const std::string& verdict : verdicts) std::printf("%s\n", verdict.c_str());
  std::printf("\n");
}

}  // namespace vemo_bench
