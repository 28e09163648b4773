// vemo_bench: the library's overhead, its end-to-end speed beside GDAL and libvips, and its
// scaling with threads, printed as Markdown tables of medians and 95th percentiles.
#include "host.h"
#include "parts.h"

#include <gdal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace vemo_bench {

std::string PeakResident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return "peak resident size so far: " + std::to_string(usage.ru_maxrss / 1024) + " MiB";
}

}  // namespace vemo_bench

namespace {

constexpr char kUsage[] =
    "usage: vemo_bench [--quick] [--data DIR] [--parts LIST] [--peers LIST]\n"
    "\n"
    "  --quick        a short run: a 4096-pixel image, 5 positions, fewer repeats\n"
    "  --data DIR     where the benchmark images are made once and kept (default: " VEMO_BENCH_DATA_DIR ")\n"
    "  --parts LIST   comma-separated, of overhead, e2e, scaling (default: all)\n"
    "  --peers LIST   comma-separated, of gdal, vips; 'none' runs the library alone (default: gdal,vips)\n";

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

}  // namespace

int main(int argc, char** argv) {
  vemo_bench::Config config;
  config.dataFolder = VEMO_BENCH_DATA_DIR;
  std::set<std::string> parts = {"overhead", "e2e", "scaling"};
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
    } else {
      std::fprintf(stderr, "vemo_bench: unknown or incomplete argument '%s'\n\n%s", arg.c_str(), kUsage);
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
  const char* threadsEnv = std::getenv("GDAL_NUM_THREADS");
  std::printf("# vemo_bench%s\n\n", config.quick ? " --quick" : "");
  std::printf("machine: %u cores, %s; GDAL %s; GDAL_NUM_THREADS=%s (what the component's GDAL uses)\n\n",
              std::thread::hardware_concurrency(), CpuModel().c_str(), GDALVersionInfo("RELEASE_NAME"),
              threadsEnv != nullptr ? threadsEnv : "unset");

  if (parts.count("overhead")) vemo_bench::RunOverhead(config);
  if (parts.count("e2e") || parts.count("scaling")) {
    const vemo_bench::BenchFiles files = vemo_bench::PrepareBenchFiles(config.dataFolder, config.imageSize);
    if (files.tiff.empty()) {
      std::printf("end to end and scaling: skipped, the benchmark images could not be made\n");
      return 1;
    }
    if (parts.count("e2e")) vemo_bench::RunEndToEnd(config, files);
    if (parts.count("scaling")) vemo_bench::RunScaling(config, files);
  }
  std::printf("%s\n", vemo_bench::PeakResident().c_str());
  return 0;
}
