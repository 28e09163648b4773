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
#include <cstring>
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

// Seconds from the moment every one of `threads` threads has done its untimed set-up (body(t,
// ready) calls ready() once it has) until the last of them returns. Threads are let go only
// after the clock starts, so neither their start nor their set-up is timed, and no timed work
// runs before the clock.
template <typename Body>
double TimedThreads(int threads, const Body& body) {
  std::latch prepared(threads), go(1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      body(t, [&] {
        prepared.count_down();
        go.wait();
      });
    });
  }
  prepared.wait();
  const auto start = Clock::now();
  go.count_down();
  for (std::thread& t : pool) t.join();
  return MsSince(start) / 1000.0;
}

// Views per second of `threads` threads, thread t reading the path of lane firstLane + t
// through peers[t] (`passes` times over, after an untimed first pass when `primed`), or NaN when
// a read failed.
double Throughput(const Config& config, const std::vector<Peer*>& peers, int firstLane, int passes = 1,
                  bool primed = false) {
  const int threads = static_cast<int>(peers.size());
  std::atomic<bool> failed{false};
  const double seconds = TimedThreads(threads, [&](int t, const auto& ready) {
    const vemo_host::ComSession com;
    const std::vector<View> path = PanPath(config, firstLane + t);
    if (primed) {
      for (const View& view : path) failed = !peers[t]->Read(view) || failed;
    }
    ready();
    for (int pass = 0; pass < passes; ++pass) {
      for (const View& view : path) failed = !peers[t]->Read(view) || failed;
    }
  });
  return failed ? NAN : threads * passes * static_cast<double>(config.viewsPerThread) / seconds;
}

// The copy-bandwidth floor: copies per second of `threads` threads, each copying a buffer of a
// bitmap's bytes into another of its own `copies` times. The buffers are made and written
// before the clock starts, as a warm view's are reused blocks.
double CopiesPerSecond(int threads, int copies) {
  const size_t bytes = static_cast<size_t>(OutStride()) * OutHeight();
  const double seconds = TimedThreads(threads, [&](int, const auto& ready) {
    std::vector<uint8_t> from(bytes, 0x80), to(bytes, 0);
    ready();
    for (int i = 0; i < copies; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      KeepWritten(to.data());
    }
  });
  return threads * copies / seconds;
}

// Warm views go round a short path, so that every thread's tiles stay in the cache at once.
constexpr int kWarmPathViews = 10;
constexpr int kWarmPasses = 50;
// Warm views and copies are measured in rounds that take every thread count in turn; each rate
// is the median of its rounds, so that a shared machine's changing load weighs on every count
// alike and no count's rate is one short sample.
constexpr int kRounds = 3;
constexpr double kScalingGoal = 0.7;  // of N times one thread's rate
constexpr double kFloorGoal = 0.9;    // of the rate the copy bandwidth allows

// The median of the rates, or NaN when one is (a read failed).
double MedianRate(const Samples& rates) {
  const std::vector<double>& values = rates.values();
  return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }) ? NAN : rates.Median();
}

// Cold (the rates above) and warm views per second on one handle against N times one thread's
// rate and against the copy-bandwidth floor: what N threads each copying a bitmap's bytes over
// and over get of N times one such thread. A view whose threads slow down only as much as plain
// copies do is at the floor.
void PrintEfficiency(const Config& config, Peer& vemo, const std::vector<int>& counts,
                     const std::vector<double>& coldRates, int lane) {
  Config warmConfig = config;
  warmConfig.viewsPerThread = kWarmPathViews;
  const int passes = config.quick ? 10 : kWarmPasses, rounds = config.quick ? 1 : kRounds;
  std::printf("Cold and warm views per second on one handle against the scaling goal (N threads >= %.1f x N x one "
              "thread) and the copy-bandwidth floor (N threads each memcpy'ing %d-byte buffers; a view rate within "
              "%.0f%% of one thread's rate times the copies' own scaling). Warm: each thread goes %d times round a "
              "path of %d views it has read once. Warm views and copies: the median of %d rounds that take the "
              "thread counts in turn.\n\n",
              kScalingGoal, OutStride() * OutHeight(), (1 - kFloorGoal) * 100, passes, kWarmPathViews, rounds);
  std::vector<Samples> warmRates(counts.size()), copyRates(counts.size());
  for (int round = 0; round < rounds; ++round) {
    int first = lane;   // each count's threads go round the same paths in every round
    for (size_t i = 0; i < counts.size(); ++i) {
      warmRates[i].Add(Throughput(warmConfig, std::vector<Peer*>(counts[i], &vemo), first, passes, true));
      first += counts[i];
      copyRates[i].Add(CopiesPerSecond(counts[i], config.quick ? 20 : 500));
    }
  }
  Table table({"host threads", "cold views/s", "cold efficiency", "cold / floor", "warm views/s", "warm efficiency",
               "warm / floor", "memcpy/s", "memcpy efficiency", "goal cold, warm"});
  const double warmOne = MedianRate(warmRates[0]), copyOne = MedianRate(copyRates[0]);
  for (size_t i = 0; i < counts.size(); ++i) {
    const int n = counts[i];
    const double warm = MedianRate(warmRates[i]), copies = MedianRate(copyRates[i]), cold = coldRates[i];
    const double coldEff = cold / (n * coldRates[0]), warmEff = warm / (n * warmOne), copyEff = copies / (n * copyOne);
    const auto met = [&](double eff) { return eff >= kScalingGoal || eff / copyEff >= kFloorGoal ? "met" : "not met"; };
    table.AddRow({std::to_string(n), Fixed(cold, 1), Fixed(coldEff, 2), Fixed(coldEff / copyEff, 2), Fixed(warm, 1),
                  Fixed(warmEff, 2), Fixed(warmEff / copyEff, 2), Fixed(copies, 0), Fixed(copyEff, 2),
                  std::string(met(coldEff)) + ", " + met(warmEff)});
  }
  table.Print();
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
  // One thread's rate is what the others are measured against: it always runs, first.
  std::vector<int> counts = config.threads.empty() ? std::vector<int>{1, 2, 4, cores} : config.threads;
  counts.push_back(1);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

  std::vector<std::string> header = {"threads", "vemo views/s", "vemo speed-up"};
  if (config.gdal) header.insert(header.end(), {"GDAL views/s (dataset per thread)", "GDAL speed-up", "vemo / GDAL"});
  Table table(header);
  double vemoOne = NAN, gdalOne = NAN;
  std::vector<double> coldRates;
  int lane = 0;  // every run pans fresh rows, so no run finds the previous one's tiles
  for (const int threads : counts) {
    const double vemoRate = Throughput(config, std::vector<Peer*>(threads, vemo.get()), lane);
    coldRates.push_back(vemoRate);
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
  PrintEfficiency(config, *vemo, counts, coldRates, lane);
}

}  // namespace vemo_bench
