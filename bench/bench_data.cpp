#include "bench_data.h"

#include "demo_image.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vemo_bench {

namespace {

namespace fs = std::filesystem;

void ReadThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
  }
}

// The JPEG 2000 copy: 1024-pixel tiles and resolution levels down to about 128 pixels, as
// gdal_translate -of JP2OpenJPEG -co BLOCKXSIZE=1024 -co BLOCKYSIZE=1024 -co RESOLUTIONS=n.
bool MakeJp2(const std::string& tiff, const std::string& jp2, int size) {
  GDALDriverH driver = GDALGetDriverByName("JP2OpenJPEG");
  if (driver == nullptr) {
    std::fprintf(stderr, "vemo_bench: GDAL has no JP2OpenJPEG driver; the JPEG 2000 rows are skipped\n");
    return false;
  }
  int resolutions = 1;
  while ((size >> resolutions) >= 128 && resolutions < 10) ++resolutions;
  const std::string resolutionOption = "RESOLUTIONS=" + std::to_string(resolutions);
  char** options = nullptr;
  for (const char* o : {"BLOCKXSIZE=1024", "BLOCKYSIZE=1024", "GMLJP2=NO", "GeoJP2=NO", resolutionOption.c_str()}) {
    options = CSLAddString(options, o);
  }
  GDALDatasetH source = GDALOpen(tiff.c_str(), GA_ReadOnly);
  const std::string partial = jp2 + ".partial.jp2";
  std::fprintf(stderr, "vemo_bench: making %s (once; this takes a while)\n", jp2.c_str());
  CPLErrorReset();
  GDALDatasetH copy = source != nullptr ? GDALCreateCopy(driver, partial.c_str(), source, FALSE, options, nullptr, nullptr)
                                        : nullptr;
  CSLDestroy(options);
  bool made = copy != nullptr;
  if (made) {
    GDALClose(copy);  // writes the codestream; a failure shows as the last error
    made = CPLGetLastErrorType() != CE_Failure;
  }
  if (source != nullptr) GDALClose(source);
  std::error_code error;
  if (made) fs::rename(partial, jp2, error);
  if (!made || error) {
    fs::remove(partial, error);
    std::fprintf(stderr, "vemo_bench: cannot make %s: %s\n", jp2.c_str(), CPLGetLastErrorMsg());
    return false;
  }
  return true;
}

}  // namespace

BenchFiles PrepareBenchFiles(const std::string& folder, int size) {
  GDALAllRegister();
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string stem = (fs::path(folder) / ("sample-" + std::to_string(size))).string();
  BenchFiles files{stem + ".tif", stem + ".jp2"};
  if (!fs::exists(files.tiff)) {
    std::fprintf(stderr, "vemo_bench: making %s (once)\n", files.tiff.c_str());
    std::string message;
    if (!vemo::demo::MakeDemoImage(files.tiff, size, {}, &message)) {
      std::fprintf(stderr, "vemo_bench: cannot make %s: %s\n", files.tiff.c_str(), message.c_str());
      return {};
    }
  }
  if (!fs::exists(files.jp2) && !MakeJp2(files.tiff, files.jp2, size)) files.jp2.clear();
  ReadThrough(files.tiff);
  if (!files.jp2.empty()) ReadThrough(files.jp2);
  return files;
}

}  // namespace vemo_bench
