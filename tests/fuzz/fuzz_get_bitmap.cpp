// Fuzzes GetBitmap's arguments (rectangles and levels to their 32-bit extremes) on one fixed
// image, through the eight exports only. Each input is read as five little-endian 32-bit
// integers, x, y, width, height and level, missing bytes taken as 0.
#include <VemoWrapper.h>

#include <gdal.h>

#include <windows.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ReaderHandle reader = nullptr;

// Bitmaps above this many bytes are not asked for: the library would rightly allocate them,
// which measures the machine, not the code.
constexpr double kMaxBitmapBytes = 4.0 * 1024 * 1024;

// 700 x 500, three bands, in 128-pixel tiles with two overview levels: views meet partial
// tiles, every level and the image's edges.
bool WriteImage(const std::string& path) {
  GDALAllRegister();
  const int width = 700, height = 500;
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 3, GDT_Byte, nullptr);
  if (mem == nullptr) return false;
  std::vector<uint8_t> row(width);
  for (int band = 1; band <= 3; ++band) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(x * band + y);
      if (GDALRasterIO(GDALGetRasterBand(mem, band), GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Byte, 0, 0) !=
          CE_None) {
        GDALClose(mem);
        return false;
      }
    }
  }
  const char* options[] = {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", nullptr};
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("GTiff"), path.c_str(), mem, FALSE,
                                    const_cast<char**>(options), nullptr, nullptr);
  GDALClose(mem);
  if (out == nullptr) return false;
  int factors[] = {2, 4};
  const bool built = GDALBuildOverviews(out, "AVERAGE", 2, factors, 0, nullptr, nullptr, nullptr) == CE_None;
  GDALClose(out);
  return built;
}

std::vector<WCHAR> Utf16(const std::string& ascii) { return {ascii.begin(), ascii.end() + 1}; }

int32_t Argument(const uint8_t* data, size_t size, size_t index) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && index * 4 + i < size; ++i) value |= uint32_t{data[index * 4 + i]} << (8 * i);
  return static_cast<int32_t>(value);
}

// The bitmap's size as the header states it (a row of at least 4 pixels, even for a width of
// 0), in doubles so that no argument overflows. Negative for a rectangle GetBitmap refuses.
double BitmapBytes(int32_t width, int32_t height, int32_t level) {
  const double m = std::ldexp(1.0, level <= 0 ? level : level - 1);
  const double columns = width == 0 ? 0 : std::floor(width * m);
  const double rows = height == 0 ? 0 : std::floor(height * m);
  return (columns + 4) * 3 * rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VEMO_THREADS", "2", 0);
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string path = std::string(folder) + "/vemo-fuzz-bitmap-" + std::to_string(getpid()) + ".tif";
  reader = VemoReaderCreate();
  const bool loaded = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) && reader != nullptr &&
                      WriteImage(path) && LoadFile(reader, Utf16(path).data()) == 1;
  unlink(path.c_str());  // the open image keeps its descriptor
  if (!loaded) {
    std::fprintf(stderr, "the fixed image cannot be made or loaded\n");
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t x = Argument(data, size, 0), y = Argument(data, size, 1);
  const int32_t width = Argument(data, size, 2), height = Argument(data, size, 3);
  const int32_t level = Argument(data, size, 4);
  if (!(BitmapBytes(width, height, level) <= kMaxBitmapBytes)) return 0;
  if (HBITMAP bitmap = GetBitmap(reader, x, y, width, height, level)) DeleteBitmapObject(bitmap);
  return 0;
}
