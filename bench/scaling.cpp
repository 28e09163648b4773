// Throughput with several host threads. The library's threads share one reader handle;
// GDAL's datasets are not safe across threads, so each of its threads opens its own.
#include "host.h"
#include "parts.h"
#include "peers.h"
#include "stats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

namespace vemo_bench {

namespace {

constexpr int kPanStep = 256;

// Thread `lane` pans right along its own band of rows at level 0, a tile column per view.
std::vector<View> PanPath(const Config& config, int lane) {
  const int size = config.imageSize;
  const int bands = std::max(1, size / OutHeight());
  const int y = (lane % bands) * OutHeight();
  const int span = std::max(1, size - OutWidth());
  std::vector<View> path;
  for (int i = 0; i < config.viewsPerThread; ++i) {
    path.push_back({(lane * 1792 + i * kPanStep) % span / kPanStep * kPanStep, std::min(y, size - OutHeight()), 0});
  }
  return path;
}

// Views per second of `threads` threads, thread t reading the path of lane firstLane + t
// through peers[t], or NaN when a read failed.
double Throughput(const Config& config, const std::vector<Peer*>& peers, int firstLane) {
  const int threads = static_cast<int>(peers.size());
  std::latch ready(threads + 1);
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      const vemo_host::ComSession com;
      const std::vector<View> path = PanPath(config, firstLane + t);
      ready.arrive_and_wait();
      for (const View& view : path) {
        if (!peers[t]->Read(view)) failed = true;
      }
    });
  }
  ready.arrive_and_wait();
  const auto start = Clock::now();
  for (std::thread& t : pool) t.join();
  const double ms = MsSince(start);
  return failed ? NAN : threads * config.viewsPerThread / (ms / 1000.0);
}

}  // namespace

void RunScaling(const Config& config, const BenchFiles& files) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("## 3. Scaling: threads panning at level 0 on one handle, %d views each\n\n", config.viewsPerThread);
  std::printf("Each thread pans along rows of its own, one tile column per view; GDAL (one decoding thread) gets "
              "a dataset per thread. Views per second: above 1.00x the library is faster.\n\n");
  const std::unique_ptr<Peer> vemo = MakeVemoPeer(files.tiff);
  if (vemo == nullptr) {
    std::printf("skipped: the library could not open %s\n\n", files.tiff.c_str());
    return;
  }
  std::vector<int> counts = {1, 2, 4, cores};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

  std::vector<std::string> header = {"threads", "vemo views/s", "vemo speed-up"};
  if (config.gdal) header.insert(header.end(), {"GDAL views/s (dataset per thread)", "GDAL speed-up", "vemo / GDAL"});
  Table table(header);
  double vemoOne = NAN, gdalOne = NAN;
  int lane = 0;  // every run pans fresh rows, so no run finds the previous one's tiles
  for (const int threads : counts) {
    const double vemoRate = Throughput(config, std::vector<Peer*>(threads, vemo.get()), lane);
    if (threads == 1) vemoOne = vemoRate;
    std::vector<std::string> row = {std::to_string(threads), Fixed(vemoRate, 1), Ratio(vemoRate, vemoOne)};
    if (config.gdal) {
      std::vector<std::unique_ptr<Peer>> own;
      std::vector<Peer*> peers;
      for (int t = 0; t < threads; ++t) {
        own.push_back(MakeGdalPeer(files.tiff, false));
        if (own.back() != nullptr) peers.push_back(own.back().get());
      }
      const double gdalRate = static_cast<int>(peers.size()) == threads ? Throughput(config, peers, lane) : NAN;
      if (threads == 1) gdalOne = gdalRate;
      row.insert(row.end(), {Fixed(gdalRate, 1), Ratio(gdalRate, gdalOne), Ratio(vemoRate, gdalRate)});
    }
    lane += threads;
    table.AddRow(row);
  }
  table.Print();
}

}  // namespace vemo_bench
