// Test images written with GDAL into a temporary folder, and GDAL reads of them that serve as
// the independent reference for decoded pixels.
#pragma once

#include <gdal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vemo::test {

struct ImageRecipe {
  const char* name;
  const char* driver;  // GTiff, PNG, JP2OpenJPEG
  int width;
  int height;
  int bands;
  GDALDataType type;
  std::vector<std::string> options;  // creation options
  std::vector<int> overviews;        // factors to build (GTiff)
};

// A folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A smooth pattern with a different phase per band, so a misplaced pixel or band shows.
double PatternValue(int x, int y, int band, GDALDataType type);

// Writes the recipe's image to path.
void WriteImage(const ImageRecipe& recipe, const std::string& path);

// Samples of the window at full resolution, pixel-interleaved over `bands` (0-based), as doubles.
std::vector<double> ReadReference(const std::string& path, int x, int y, int width, int height,
                                  const std::vector<int>& bands);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace vemo::test
