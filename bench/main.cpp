// vemo_bench: the library's overhead, its end-to-end speed beside GDAL and libvips, and its
// scaling with threads, printed as Markdown tables of medians and 95th percentiles.
#include "child.h"
#include "host.h"
#include "parts.h"
#include "stats.h"

#include <gdal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// "peak resident size ... 123 MiB" from getrusage.
std::string PeakResident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return "peak resident size of this process (every part and peer): " + std::to_string(usage.ru_maxrss / 1024) +
         " MiB";
}

const std::set<std::string> kParts = {"overhead", "e2e", "warm", "scaling", "memory", "fitted"};

constexpr char kUsage[] =
    "usage: vemo_bench [--quick] [--data DIR] [--parts LIST] [--peers LIST]\n"
    "\n"
    "  --quick        a short run: a 4096-pixel image, 5 positions, fewer repeats\n"
    "  --data DIR     where the benchmark images are made once and kept (default: " VEMO_BENCH_DATA_DIR ")\n"
    "  --parts LIST   comma-separated, of overhead, e2e, warm, scaling, memory, fitted (default: all)\n"
    "  --peers LIST   comma-separated, of gdal, vips; 'none' runs the library alone (default: gdal,vips)\n"
    "  --threads LIST comma-separated host thread counts for scaling (default: 1,2,4 and the cores)\n"
    "\n"
    "The component reads VEMO_CACHE_MB (its tile cache bound) and VEMO_THREADS (its worker pool)\n"
    "from the environment; the run prints the values in effect.\n";

// What the benchmark runs in processes of its own (child.h): not for users.
constexpr char kChildEndToEnd[] = "--child-e2e";
constexpr char kChildMemory[] = "--child-memory";
constexpr char kChildFitted[] = "--child-fitted";

std::set<std::string> SplitList(const std::string& text) {
  std::set<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) items.insert(item);
  return items;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "unset";
}

// Reports on stderr how long each step took, so that the tables on stdout stay clean.
class Stopwatch {
 public:
  void Lap(const char* what) {
    std::fprintf(stderr, "vemo_bench: %s took %.0f s\n", what, vemo_bench::MsSince(start_) / 1000.0);
    start_ = vemo_bench::Clock::now();
  }

 private:
  vemo_bench::Clock::time_point start_ = vemo_bench::Clock::now();
};

// The memory part in a fresh process with the same images.
int RunMemoryApart(const vemo_bench::Config& config) {
  std::vector<std::string> args = {kChildMemory, "--data", config.dataFolder};
  if (config.quick) args.push_back("--quick");
  // The GDAL block cache bound that the component gives a host which has not set one.
  return vemo_bench::RunSelf(args, {"GDAL_CACHEMAX=64"}, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  vemo_bench::Config config;
  config.dataFolder = VEMO_BENCH_DATA_DIR;
  std::set<std::string> parts = kParts;
  std::string childE2e;
  bool childMemory = false;
  std::string childFittedPeer, childFittedPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--quick") {
      config.quick = true;
    } else if (arg == "--data" && hasValue) {
      config.dataFolder = argv[++i];
    } else if (arg == "--parts" && hasValue) {
      parts = SplitList(argv[++i]);
    } else if (arg == "--peers" && hasValue) {
      const std::set<std::string> peers = SplitList(argv[++i]);
      config.gdal = peers.count("gdal") > 0;
      config.vips = peers.count("vips") > 0;
    } else if (arg == "--threads" && hasValue) {
      config.threads.clear();
      for (const std::string& item : SplitList(argv[++i])) {
        const int n = std::atoi(item.c_str());
        if (n < 1 || n > 1024) {
          std::fprintf(stderr, "vemo_bench: --threads takes counts of 1 to 1024, not '%s'\n", item.c_str());
          return 2;
        }
        config.threads.push_back(n);
      }
    } else if (arg == kChildEndToEnd && hasValue) {
      childE2e = argv[++i];
    } else if (arg == kChildFitted && i + 2 < argc) {
      childFittedPeer = argv[++i];
      childFittedPath = argv[++i];
    } else if (arg == kChildMemory) {
      childMemory = true;
    } else {
      std::fprintf(stderr, "vemo_bench: unknown or incomplete argument '%s'\n\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  for (const std::string& part : parts) {
    if (!kParts.count(part)) {
      std::fprintf(stderr, "vemo_bench: unknown part '%s'\n\n%s", part.c_str(), kUsage);
      return 2;
    }
  }
  if (config.quick) {
    config.imageSize = 4096;
    config.positions = 5;
    config.overheadRepeats = 50;
    config.viewsPerThread = 10;
  }

  const vemo_host::ComSession com;
  if (!com.ok()) {
    std::fputs("vemo_bench: COM could not be initialised\n", stderr);
    return 1;
  }
  if (!childE2e.empty()) return vemo_bench::RunEndToEndChild(config, childE2e);
  if (!childFittedPath.empty()) return vemo_bench::RunFittedChild(childFittedPeer, childFittedPath);
  if (childMemory) {
    const vemo_bench::BenchFiles files = vemo_bench::PrepareBenchFiles(config.dataFolder, config.imageSize);
    if (files.tiff.empty()) return 1;
    vemo_bench::RunMemory(config, files);
    return 0;
  }

  std::printf("# vemo_bench%s\n\n", config.quick ? " --quick" : "");
  std::printf("machine: %u cores, %s; GDAL %s\n\n", std::thread::hardware_concurrency(), CpuModel().c_str(),
              GDALVersionInfo("RELEASE_NAME"));
  std::printf("settings: VEMO_CACHE_MB=%s (tile cache bound %.0f MiB), VEMO_THREADS=%s, GDAL_NUM_THREADS=%s (the "
              "component's own GDAL reads)\n\n",
              Env("VEMO_CACHE_MB").c_str(), vemo_bench::CacheBoundMiB(), Env("VEMO_THREADS").c_str(),
              Env("GDAL_NUM_THREADS").c_str());

  // The overhead part first: its allocations then meet the heap of a fresh process, as a host's
  // first views do, whatever the other parts leave behind.
  Stopwatch watch;
  if (parts.count("overhead")) {
    vemo_bench::RunOverhead(config);
    watch.Lap("overhead");
  }
  if (parts.count("fitted")) {
    vemo_bench::RunFitted(config);
    watch.Lap("fitted");
  }
  if (!parts.count("e2e") && !parts.count("warm") && !parts.count("scaling") && !parts.count("memory")) return 0;
  const vemo_bench::BenchFiles files = vemo_bench::PrepareBenchFiles(config.dataFolder, config.imageSize);
  if (files.tiff.empty()) {
    std::printf("end to end, warm, scaling and memory: skipped, the benchmark images could not be made\n");
    return 1;
  }
  watch.Lap("the images");
  int status = 0;
  if (parts.count("e2e")) {
    vemo_bench::RunEndToEnd(config, files);
    watch.Lap("end to end");
  }
  if (parts.count("scaling")) {
    vemo_bench::RunScaling(config, files);
    watch.Lap("scaling");
  }
  if (parts.count("memory")) {
    if (RunMemoryApart(config) != 0) {
      std::printf("memory: the separate run failed\n\n");
      status = 1;
    }
    watch.Lap("memory");
  }
  if (parts.count("warm")) {
    vemo_bench::RunWarm(config, files);
    watch.Lap("warm");
  }
  std::printf("%s\n", PeakResident().c_str());
  return status;
}
