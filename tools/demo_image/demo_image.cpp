#include "demo_image.h"

#include "demo_pattern.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

namespace vemo::demo {
namespace {

constexpr int kTile = 256;
// Of the progress, the share spent writing full resolution; overviews take the rest.
constexpr double kFullShare = 0.7;

// Renders one strip of tile rows, a share of its rows on each core.
std::vector<uint8_t> RenderStrip(int size, int y0, int rows) {
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * rows * 3);
  const int parts = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, rows);
  std::vector<std::thread> threads;
  for (int k = 0; k < parts; ++k) {
    threads.emplace_back([&, k] {
      const int r0 = rows * k / parts, r1 = rows * (k + 1) / parts;
      RenderDemoRows(size, y0 + r0, r1 - r0, rgb.data() + static_cast<size_t>(r0) * size * 3);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return rgb;
}

// Overview options for the calling thread only, cleared again when the guard ends.
class OverviewOptions {
 public:
  OverviewOptions() {
    for (const auto& [key, value] : kOptions) CPLSetThreadLocalConfigOption(key, value);
  }
  ~OverviewOptions() {
    for (const auto& [key, value] : kOptions) CPLSetThreadLocalConfigOption(key, nullptr);
  }

 private:
  static constexpr std::pair<const char*, const char*> kOptions[] = {
      {"COMPRESS_OVERVIEW", "JPEG"},        {"PHOTOMETRIC_OVERVIEW", "YCBCR"},
      {"INTERLEAVE_OVERVIEW", "PIXEL"},     {"JPEG_QUALITY_OVERVIEW", "85"},
      {"GDAL_TIFF_OVR_BLOCKSIZE", "256"},   {"GDAL_NUM_THREADS", "ALL_CPUS"}};
};

struct ProgressRange {
  const std::function<void(double)>* report;
  double from;
  double span;
};

int CPL_STDCALL ReportOverviews(double done, const char*, void* data) {
  const auto* range = static_cast<const ProgressRange*>(data);
  if (*range->report) (*range->report)(range->from + range->span * done);
  return TRUE;
}

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) {
    const char* detail = CPLGetLastErrorMsg();
    *error = detail != nullptr && detail[0] != '\0' ? what + ": " + detail : what;
  }
  return false;
}

bool WriteFullResolution(GDALDatasetH dataset, int size, const std::function<void(double)>& progress) {
  // Rendering the next strip overlaps with compressing the current one.
  std::future<std::vector<uint8_t>> next = std::async(std::launch::async, RenderStrip, size, 0, std::min(kTile, size));
  for (int y0 = 0; y0 < size; y0 += kTile) {
    const int rows = std::min(kTile, size - y0);
    std::vector<uint8_t> strip = next.get();
    if (y0 + kTile < size) {
      next = std::async(std::launch::async, RenderStrip, size, y0 + kTile, std::min(kTile, size - y0 - kTile));
    }
    if (GDALDatasetRasterIO(dataset, GF_Write, 0, y0, size, rows, strip.data(), size, rows, GDT_Byte, 3, nullptr, 3,
                            3 * size, 1) != CE_None) {
      if (next.valid()) next.wait();
      return false;
    }
    if (progress) progress(kFullShare * (y0 + rows) / size);
  }
  return true;
}

bool BuildOverviews(GDALDatasetH dataset, int size, const std::function<void(double)>& progress) {
  // Each level halves the one before, while that one still spans a tile or more.
  std::vector<int> factors;
  for (int f = 2; (size + f / 2 - 1) / (f / 2) >= kTile; f *= 2) factors.push_back(f);
  if (factors.empty()) return true;
  OverviewOptions options;
  ProgressRange range{&progress, kFullShare, 1.0 - kFullShare};
  return GDALBuildOverviews(dataset, "AVERAGE", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                            ReportOverviews, &range) == CE_None;
}

}  // namespace

bool MakeDemoImage(const std::string& path, int size, const std::function<void(double)>& progress,
                     std::string* error) {
  if (size < 1 || size > (1 << 20)) return Fail(error, "image size out of range");
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) return Fail(error, "GDAL has no GTiff driver");
  const std::string partial = path + ".partial";
  CPLPushErrorHandler(CPLQuietErrorHandler);
  char** options = nullptr;
  for (const char* option : {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=JPEG", "PHOTOMETRIC=YCBCR",
                             "JPEG_QUALITY=85", "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"}) {
    options = CSLAddString(options, option);
  }
  GDALDatasetH dataset = GDALCreate(driver, partial.c_str(), size, size, 3, GDT_Byte, options);
  CSLDestroy(options);
  bool ok = dataset != nullptr;
  std::string what = "cannot create " + partial;
  if (ok && !(ok = WriteFullResolution(dataset, size, progress))) what = "cannot write " + partial;
  if (ok && !(ok = BuildOverviews(dataset, size, progress))) what = "cannot build the overviews of " + partial;
  if (dataset != nullptr) {
    // Closing flushes the last tiles; GDAL reports a failure there only through its error state.
    CPLErrorReset();
    GDALClose(dataset);
    if (ok && CPLGetLastErrorType() >= CE_Failure) {
      ok = false;
      what = "cannot finish " + partial;
    }
  }
  if (ok && std::rename(partial.c_str(), path.c_str()) != 0) {
    ok = false;
    what = "cannot rename " + partial + " to " + path;
  }
  if (!ok) {
    Fail(error, what);
    VSIUnlink(partial.c_str());
  }
  CPLPopErrorHandler();
  return ok;
}

}  // namespace vemo::demo
