// Part 2: whole views through the library and the real component, beside GDAL's own RasterIO
// and libvips reading the same windows of the same files, first visit (cold) and again (warm).
#include "parts.h"
#include "peers.h"
#include "stats.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace vemo_bench {

namespace {

constexpr int kLevels[] = {0, -2, -4, -6};

struct PeerRun {
  std::unique_ptr<Peer> peer;
  bool failed = false;
};

// Times one pass over the views; false as soon as a read fails.
bool TimePass(Peer& peer, const std::vector<View>& views, Samples* samples) {
  for (const View& view : views) {
    const auto start = Clock::now();
    if (!peer.Read(view)) return false;
    samples->Add(MsSince(start));
  }
  return true;
}

std::vector<PeerRun> OpenPeers(const Config& config, const std::string& path) {
  std::vector<PeerRun> runs;
  runs.push_back({MakeVemoPeer(path)});
  if (config.gdal) {
    runs.push_back({MakeGdalPeer(path, false)});
    runs.push_back({MakeGdalPeer(path, true)});
  }
  if (config.vips && HaveVips()) runs.push_back({MakeVipsPeer(path)});
  std::erase_if(runs, [](const PeerRun& r) { return r.peer == nullptr; });
  return runs;
}

void RunFile(const Config& config, const char* label, const std::string& path) {
  std::vector<PeerRun> runs = OpenPeers(config, path);
  if (runs.empty() || runs.front().peer->name() != "vemo") {
    std::printf("### %s: skipped, the library could not open %s\n\n", label, path.c_str());
    return;
  }
  std::printf("### %s (%s)\n\n", label, path.c_str());
  std::vector<std::string> header = {"level", "pass"};
  for (const PeerRun& r : runs) {
    header.push_back(r.peer->name() + " median ms");
    header.push_back(r.peer->name() + " p95 ms");
  }
  for (size_t i = 1; i < runs.size(); ++i) header.push_back("vemo / " + runs[i].peer->name());
  Table table(header);

  for (const int level : kLevels) {
    const std::vector<View> views = RandomViews(config.imageSize, config.imageSize, level, config.positions,
                                                static_cast<uint32_t>(1000 - level));
    std::vector<Samples> cold(runs.size()), warm(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].failed) continue;
      if (!TimePass(*runs[i].peer, views, &cold[i]) || !TimePass(*runs[i].peer, views, &warm[i])) {
        std::fprintf(stderr, "vemo_bench: %s failed to read a view at level %d; its figures are left out\n",
                     runs[i].peer->name().c_str(), level);
        runs[i].failed = true;
        cold[i] = warm[i] = Samples();
      }
    }
    for (const auto& [pass, samples] : {std::pair{"cold", &cold}, std::pair{"warm", &warm}}) {
      std::vector<std::string> row = {std::to_string(level), pass};
      for (const Samples& s : *samples) {
        row.push_back(Fixed(s.Median(), 2));
        row.push_back(Fixed(s.P95(), 2));
      }
      for (size_t i = 1; i < runs.size(); ++i) row.push_back(Ratio((*samples)[0].Median(), (*samples)[i].Median()));
      table.AddRow(row);
    }
  }
  table.Print();
}

}  // namespace

void RunEndToEnd(const Config& config, const BenchFiles& files) {
  std::printf("## 2. End to end: a %d x %d view of a %d x %d RGB picture, %d positions per level\n\n", kViewWidth,
              kViewHeight, config.imageSize, config.imageSize, config.positions);
  RunFile(config, "Pyramidal TIFF, 256-pixel JPEG tiles", files.tiff);
  if (files.jp2.empty()) {
    std::printf("### JPEG 2000: skipped, no file could be made\n\n");
  } else {
    RunFile(config, "JPEG 2000, 1024-pixel tiles", files.jp2);
  }
  std::printf("%s\n\n", PeakResident().c_str());
}

}  // namespace vemo_bench
