// Whole views through the library and the real component, beside GDAL's own RasterIO
// and libvips reading the same windows of the same files. For every position each peer is
// opened afresh, so that nothing of the view is cached: the first read is the cold figure, the
// same view read again the warm one.
#include "child.h"
#include "parts.h"
#include "peers.h"
#include "stats.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vemo_bench {

namespace {

constexpr int kLevels[] = {0, -2, -4, -6};
constexpr int kLevelCount = static_cast<int>(std::size(kLevels));

// The component sizes its worker pool once per process, so the library on one thread is timed
// in a process of its own, started with this name's column.
constexpr char kVemoOneThread[] = "vemo 1 thread";

// A peer that is slow on a file stops at a level after this many positions, once it has spent
// kBudgetMs there (opening and priming included): it keeps the run short.
constexpr int kMinPositions = 5;
constexpr double kBudgetMs = 3000.0;

struct PeerTimes {
  Samples cold;
  Samples warm;
  bool failed = false;
  double spentMs = 0.0;
};
const PeerTimes kFailed{{}, {}, true, 0.0};
// times[level][peer], levels in the order of kLevels.
using FileTimes = std::vector<std::vector<PeerTimes>>;

// Figures compared in the ratio columns: the first peer's median over the second's.
struct Comparison {
  const char* mine;
  const char* theirs;
};
constexpr Comparison kComparisons[] = {
    {"vemo", "GDAL all cores"},
    {kVemoOneThread, "GDAL 1 thread"},
    {"vemo", "libvips"},
};

const PeerKind kVemo = {"vemo", MakeVemoPeer};

std::vector<PeerKind> Peers(const Config& config) {
  std::vector<PeerKind> kinds = {kVemo};
  if (config.gdal) {
    kinds.push_back({"GDAL 1 thread", [](const std::string& path) { return MakeGdalPeer(path, false); }});
    kinds.push_back({"GDAL all cores", [](const std::string& path) { return MakeGdalPeer(path, true); }});
  }
  if (config.vips && HaveVips()) kinds.push_back({"libvips", MakeVipsPeer});
  return kinds;
}

// A read before the timed ones, of the image's last 16 x 16 pixels at a level whose stored data
// the measured view does not use: what a peer sets up on its first read (threads, decoders,
// indexes) is then not in the cold figure, and none of the view's tiles are.
View PrimingView(int imageSize, int level) { return {imageSize - 16, imageSize - 16, level == 0 ? -6 : 0}; }

// Opens a fresh peer, primes it, and times the view cold and then warm.
bool TimeView(const PeerKind& kind, const std::string& path, const View& priming, const View& view,
              PeerTimes* times) {
  const std::unique_ptr<Peer> peer = kind.open(path);
  if (peer == nullptr || !peer->Read(priming)) return false;
  auto start = Clock::now();
  if (!peer->Read(view)) return false;
  times->cold.Add(MsSince(start));
  start = Clock::now();
  if (!peer->Read(view)) return false;
  times->warm.Add(MsSince(start));
  return true;
}

// Every level's positions, each visited by every peer in turn.
FileTimes Measure(const Config& config, const std::vector<PeerKind>& kinds, const std::string& path) {
  FileTimes times(kLevelCount, std::vector<PeerTimes>(kinds.size()));
  for (int l = 0; l < kLevelCount; ++l) {
    const int level = kLevels[l];
    const std::vector<View> views = RandomViews(config.imageSize, config.imageSize, level, config.positions,
                                                static_cast<uint32_t>(1000 - level));
    const View priming = PrimingView(config.imageSize, level);
    for (const View& view : views) {
      for (size_t i = 0; i < kinds.size(); ++i) {
        PeerTimes& t = times[l][i];
        if (t.failed || (t.cold.values().size() >= kMinPositions && t.spentMs > kBudgetMs)) continue;
        const auto start = Clock::now();
        const bool ok = TimeView(kinds[i], path, priming, view, &t);
        t.spentMs += MsSince(start);
        if (ok) continue;
        std::fprintf(stderr, "vemo_bench: %s failed on %s at level %d; its figures are left out\n",
                     kinds[i].name.c_str(), path.c_str(), level);
        t = kFailed;
      }
    }
  }
  return times;
}

// The child's report: per level a "cold" and a "warm" line of milliseconds.
std::string Serialise(const std::vector<PeerTimes>& perLevel) {
  std::ostringstream out;
  out.precision(17);
  for (const PeerTimes& t : perLevel) {
    for (const Samples* s : {&t.cold, &t.warm}) {
      out << (t.failed ? "failed" : "ms");
      for (const double ms : s->values()) out << ' ' << ms;
      out << '\n';
    }
  }
  return out.str();
}

std::vector<PeerTimes> Parse(const std::string& text) {
  std::vector<PeerTimes> perLevel(kLevelCount, kFailed);
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 2 * kLevelCount && std::getline(in, line); ++i) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    PeerTimes& t = perLevel[i / 2];
    t.failed = tag != "ms";
    for (double ms; fields >> ms;) (i % 2 == 0 ? t.cold : t.warm).Add(ms);
  }
  return perLevel;
}

// The library's figures on one thread, from a child process (see kVemoOneThread).
std::vector<PeerTimes> MeasureVemoOneThread(const Config& config, const std::string& path) {
  std::vector<std::string> args = {"--child-e2e", path};
  if (config.quick) args.push_back("--quick");
  std::string output;
  if (RunSelf(args, {"VEMO_THREADS=1", "GDAL_NUM_THREADS=1"}, &output) != 0) {
    std::fprintf(stderr, "vemo_bench: the single-threaded run on %s failed; its figures are left out\n", path.c_str());
    return std::vector<PeerTimes>(kLevelCount, kFailed);
  }
  return Parse(output);
}

int IndexOf(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

void PrintFile(const std::vector<std::string>& names, const FileTimes& times) {
  std::vector<std::string> header = {"level", "pass"};
  for (const std::string& name : names) header.push_back(name + " ms");
  std::vector<std::pair<int, int>> ratios;
  for (const Comparison& c : kComparisons) {
    const int mine = IndexOf(names, c.mine), theirs = IndexOf(names, c.theirs);
    if (mine < 0 || theirs < 0) continue;
    ratios.emplace_back(mine, theirs);
    header.push_back(std::string(c.mine) + " / " + c.theirs);
  }
  Table table(header);
  for (int l = 0; l < kLevelCount; ++l) {
    for (const bool cold : {true, false}) {
      auto pick = [cold](const PeerTimes& t) -> const Samples& { return cold ? t.cold : t.warm; };
      std::vector<std::string> row = {std::to_string(kLevels[l]), cold ? "cold" : "warm"};
      size_t positions = 0;
      for (const PeerTimes& t : times[l]) positions = std::max(positions, t.cold.values().size());
      for (const PeerTimes& t : times[l]) {
        const size_t n = pick(t).values().size();
        row.push_back(MedianAndP95(pick(t)) + (n > 0 && n < positions ? " (" + std::to_string(n) + ")" : ""));
      }
      for (const auto& [mine, theirs] : ratios) {
        row.push_back(Ratio(pick(times[l][mine]).Median(), pick(times[l][theirs]).Median()));
      }
      table.AddRow(row);
    }
  }
  table.Print();
}

// JPEG 2000 cold views against their targets beside GDAL on all cores: twice as fast at level 0,
// five times at the others. Where a target is missed, the line gives the floor that the
// library's own decoding sets: its one-thread time spread perfectly over every core.
void PrintJp2Targets(const std::vector<std::string>& names, const FileTimes& times) {
  const int mine = IndexOf(names, "vemo"), gdal = IndexOf(names, "GDAL all cores");
  const int single = IndexOf(names, kVemoOneThread);
  if (mine < 0 || gdal < 0 || single < 0) return;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("JPEG 2000 cold views against the targets (vemo / GDAL all cores):\n\n");
  for (int l = 0; l < kLevelCount; ++l) {
    const double vemo = times[l][mine].cold.Median(), peer = times[l][gdal].cold.Median();
    const double target = kLevels[l] == 0 ? 0.5 : 0.2;
    const double floor = times[l][single].cold.Median() / cores;
    if (!(vemo > 0) || !(peer > 0)) continue;
    const bool met = vemo <= target * peer;
    std::printf("- level %d: %.2fx against %.2fx: %s", kLevels[l], vemo / peer, target, met ? "met" : "not met");
    if (!met) {
      std::printf(" (one thread decodes the view in %.0f ms, so %u cores need at least %.1f ms: %.2fx of GDAL's %.1f ms)",
                  times[l][single].cold.Median(), cores, floor, floor / peer, peer);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void RunFile(const Config& config, const char* label, const std::string& path) {
  std::printf("### %s (%s)\n\n", label, std::filesystem::path(path).filename().c_str());
  const std::vector<PeerKind> kinds = Peers(config);
  const std::vector<PeerTimes> oneThread = MeasureVemoOneThread(config, path);
  FileTimes times = Measure(config, kinds, path);
  std::vector<std::string> names;
  for (const PeerKind& kind : kinds) names.push_back(kind.name);
  // The single-threaded library goes next to the library.
  names.insert(names.begin() + 1, kVemoOneThread);
  for (int l = 0; l < kLevelCount; ++l) times[l].insert(times[l].begin() + 1, oneThread[l]);
  PrintFile(names, times);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jp2") == 0) PrintJp2Targets(names, times);
}

}  // namespace

int RunEndToEndChild(const Config& config, const std::string& path) {
  const FileTimes times = Measure(config, {kVemo}, path);
  std::vector<PeerTimes> perLevel;
  for (const auto& level : times) perLevel.push_back(level.front());
  std::fputs(Serialise(perLevel).c_str(), stdout);
  return 0;
}

void RunEndToEnd(const Config& config, const BenchFiles& files) {
  std::printf("## 2. End to end: a %d x %d view of a %d x %d RGB picture, %d positions per level\n\n", kViewWidth,
              kViewHeight, config.imageSize, config.imageSize, config.positions);
  std::printf(
      "Median / 95th percentile in ms. At every position each peer opens the file afresh (a new reader handle, a new "
      "GDAL dataset, new libvips images), reads a priming view elsewhere, then the view twice: cold, then warm. "
      "`%s` is the library in a process of its own with VEMO_THREADS=1. A peer that has spent %.0f s at a level "
      "stops there after %d positions; its cells then say in brackets how many they hold. Ratios are of medians; "
      "below 1.00x the library is faster.\n\n",
      kVemoOneThread, kBudgetMs / 1000.0, kMinPositions);
  RunFile(config, "Pyramidal TIFF, 256-pixel JPEG tiles", files.tiff);
  if (files.jp2.empty()) {
    std::printf("### JPEG 2000: skipped, no file could be made\n\n");
  } else {
    RunFile(config, "JPEG 2000, 1024-pixel tiles", files.jp2);
  }
}

}  // namespace vemo_bench
