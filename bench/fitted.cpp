// The first fitted view of a large striped file without overviews (JPEG and deflate strips), its
// time and peak resident growth, beside GDAL reading the same whole image into a buffer of the
// view's size with averaging (every pixel decoded once on one thread: the one-pass floor); and
// the opening of such files of deeper samples, which measures their display range. Each figure
// comes from a process of its own, so no cache or heap of another one counts.
#include "child.h"
#include "demo_pattern.h"
#include "host.h"
#include "parts.h"
#include "stats.h"

#include <cpl_string.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vemo_bench {

namespace {

namespace fs = std::filesystem;

// The level that fits the image's larger side into 1024 pixels: 2^level of full size.
int FittedLevel(int width, int height) {
  int level = 0;
  while ((std::max(width, height) >> -level) > 1024) --level;
  return level;
}

// The demo picture at size x size in strips, without overviews, written a band of rows at a time
// once: RGB bytes, or for UInt16 one band of deeper grey made of them.
bool WriteStriped(const std::string& path, int size, GDALDataType type, const std::vector<const char*>& options) {
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  char** list = nullptr;
  for (const char* o : options) list = CSLAddString(list, o);
  list = CSLAddString(list, "BIGTIFF=IF_SAFER");
  const std::string partial = path + ".partial.tif";
  const int bands = type == GDT_UInt16 ? 1 : 3;
  GDALDatasetH out = GDALCreate(driver, partial.c_str(), size, size, bands, type, list);
  CSLDestroy(list);
  if (out == nullptr) return false;
  constexpr int kRows = 256;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * kRows * 3);
  std::vector<uint16_t> grey(type == GDT_UInt16 ? static_cast<size_t>(size) * kRows : 0);
  bool ok = true;
  for (int y = 0; ok && y < size; y += kRows) {
    const int rows = std::min(kRows, size - y);
    vemo::demo::RenderDemoRows(size, y, rows, rgb.data());
    if (bands == 1) {
      for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = static_cast<uint16_t>(rgb[3 * i] * 160 + rgb[3 * i + 1] * 80 + rgb[3 * i + 2] * 16);
      }
      ok = GDALRasterIO(GDALGetRasterBand(out, 1), GF_Write, 0, y, size, rows, grey.data(), size, rows, GDT_UInt16, 0,
                        0) == CE_None;
    } else {
      ok = GDALDatasetRasterIO(out, GF_Write, 0, y, size, rows, rgb.data(), size, rows, GDT_Byte, 3, nullptr, 3,
                               3 * size, 1) == CE_None;
    }
  }
  CPLErrorReset();
  GDALClose(out);
  ok = ok && CPLGetLastErrorType() != CE_Failure;
  std::error_code error;
  if (ok) fs::rename(partial, path, error);
  if (!ok || error) fs::remove(partial, error);
  return ok && !error;
}

struct StripedKind {
  std::string suffix;
  GDALDataType type;
  std::vector<const char*> options;
};

// Striped files of the demo picture, made once.
std::vector<std::string> StripedFiles(const std::string& folder, int size, const std::vector<StripedKind>& kinds) {
  GDALAllRegister();
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string stem = (fs::path(folder) / ("striped-" + std::to_string(size))).string();
  std::vector<std::string> paths;
  for (const StripedKind& kind : kinds) {
    const std::string path = stem + kind.suffix;
    if (!fs::exists(path)) {
      std::fprintf(stderr, "vemo_bench: making %s (once)\n", path.c_str());
      if (!WriteStriped(path, size, kind.type, kind.options)) {
        std::fprintf(stderr, "vemo_bench: cannot make %s: %s\n", path.c_str(), CPLGetLastErrorMsg());
        return {};
      }
    }
    paths.push_back(path);
  }
  return paths;
}

// LoadFile of a deeper striped file, in processes of their own: it opens the file and measures
// the display range from a sample of its strips. Met when the 95th percentile is within the
// range estimate's own target of 100 ms, so the estimate is too.
void RunOpenDeep(const Config& config, int size) {
  std::printf("LoadFile of %d x %d 16-bit grey striped files without overviews, in a cold process each "
              "(the page cache warm), which opens the file and measures the display range from a sample of "
              "its strips: target 100 ms.\n\n",
              size, size);
  const std::vector<std::string> files =
      StripedFiles(config.dataFolder, size,
                   {{"-uint16.tif", GDT_UInt16, {}}, {"-uint16-deflate.tif", GDT_UInt16, {"COMPRESS=DEFLATE", "NUM_THREADS=ALL_CPUS"}}});
  if (files.empty()) {
    std::printf("skipped: the files could not be made\n\n");
    return;
  }
  constexpr int kRuns = 7;
  Table table({"file", "LoadFile ms median / p95", "target ms", "met"});
  for (const std::string& path : files) {
    Samples samples;
    for (int run = 0; run < kRuns; ++run) {
      std::string output;
      RunSelf({"--child-fitted", "open", path}, {"GDAL_CACHEMAX=64"}, &output);
      std::istringstream in(output);
      int ok = 0;
      double ms = NAN, growth = NAN;
      if (in >> ok >> ms >> growth && ok == 1) samples.Add(ms);
    }
    const bool met = samples.values().size() == kRuns && samples.P95() <= 100;
    table.AddRow({path.substr(path.find_last_of('/') + 1), MedianAndP95(samples), "100", met ? "met" : "not met"});
  }
  table.Print();
}

}  // namespace

int RunFittedChild(const std::string& peer, const std::string& path) {
  GDALAllRegister();
  const double before = StatusMiB("VmRSS");
  const Clock::time_point start = Clock::now();
  bool ok = false;
  if (peer == "open") {
    vemo_host::Reader reader;
    ok = reader.Load(path);
  } else if (peer == "vemo") {
    vemo_host::Reader reader;
    if (reader.Load(path)) {
      const int width = GetWidth(reader.handle()), height = GetHeight(reader.handle());
      HBITMAP bitmap = GetBitmap(reader.handle(), 0, 0, width, height, FittedLevel(width, height));
      ok = bitmap != nullptr && DeleteBitmapObject(bitmap) == 1;
    }
  } else {
    if (GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly)) {
      const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
      const int level = FittedLevel(width, height);
      const int w = width >> -level, h = height >> -level;
      std::vector<unsigned char> buffer(static_cast<size_t>(w) * h * 3);
      GDALRasterIOExtraArg extra;
      INIT_RASTERIO_EXTRA_ARG(extra);
      extra.eResampleAlg = GRIORA_Average;
      int bands[] = {3, 2, 1};
      ok = GDALDatasetRasterIOEx(dataset, GF_Read, 0, 0, width, height, buffer.data(), w, h, GDT_Byte, 3, bands, 3,
                                 3 * w, 1, &extra) == CE_None;
      GDALClose(dataset);
    }
  }
  const double ms = MsSince(start);
  std::printf("%d %.1f %.1f\n", ok ? 1 : 0, ms, StatusMiB("VmHWM") - before);
  return ok ? 0 : 1;
}

void RunFitted(const Config& config) {
  const int size = config.quick ? 3000 : 30000;
  std::printf("## 5. First fitted view of a %d x %d striped file without overviews\n\n", size, size);
  std::printf("A cold process per figure; the view fits the image into 1024 pixels. GDAL reads the whole "
              "image into a buffer of the view's size with averaging, on one thread (the one-pass floor). "
              "Bound on the growth: VEMO_CACHE_MB + GDAL_CACHEMAX + 64 MiB = %.0f MiB.\n\n",
              CacheBoundMiB() + 64 + 64);
  const std::vector<std::string> files =
      StripedFiles(config.dataFolder, size,
                   {{"-jpeg.tif", GDT_Byte, {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}}, {"-deflate.tif", GDT_Byte, {"COMPRESS=DEFLATE"}}});
  if (files.empty()) {
    std::printf("skipped: the files could not be made\n\n");
    return;
  }
  Table table({"file", "library ms", "GDAL ms", "library / GDAL", "library peak growth MiB", "GDAL peak growth MiB"});
  for (const std::string& path : files) {
    double figures[2][2] = {{NAN, NAN}, {NAN, NAN}};
    const char* peers[] = {"vemo", "gdal"};
    for (int p = 0; p < (config.gdal ? 2 : 1); ++p) {
      std::string output;
      RunSelf({"--child-fitted", peers[p], path}, {"GDAL_CACHEMAX=64"}, &output);
      std::istringstream in(output);
      int ok = 0;
      if (in >> ok >> figures[p][0] >> figures[p][1] && ok == 1) continue;
      figures[p][0] = figures[p][1] = NAN;
    }
    table.AddRow({path.substr(path.find_last_of('/') + 1), Fixed(figures[0][0], 0), Fixed(figures[1][0], 0),
                  Ratio(figures[0][0], figures[1][0]), Fixed(figures[0][1], 0), Fixed(figures[1][1], 0)});
  }
  table.Print();
  RunOpenDeep(config, size);
}

}  // namespace vemo_bench
