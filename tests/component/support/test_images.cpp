#include "test_images.h"

#include <cpl_string.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vemo::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vemo_component_XXXXXX").string();
  path_ = mkdtemp(templ.data()) != nullptr ? templ : "";
  if (path_.empty()) ADD_FAILURE() << "cannot make a temporary folder";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

double PatternValue(int x, int y, int band, GDALDataType type) {
  const double wave = std::sin(x / 6.4 + band * 1.3) * std::cos(y / 7.9 - band * 0.7);
  return type == GDT_Byte ? std::round(128 + 100 * wave) : std::round(30000 + 20000 * wave + 400 * band);
}

void WriteImage(const ImageRecipe& r, const std::string& path) {
  GDALAllRegister();
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", r.width, r.height, r.bands, r.type, nullptr);
  ASSERT_NE(mem, nullptr);
  std::vector<double> row(r.width);
  for (int b = 0; b < r.bands; ++b) {
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) row[x] = PatternValue(x, y, b, r.type);
      ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(mem, b + 1), GF_Write, 0, y, r.width, 1, row.data(), r.width, 1,
                             GDT_Float64, 0, 0),
                CE_None);
    }
  }
  char** options = nullptr;
  for (const std::string& o : r.options) options = CSLAddString(options, o.c_str());
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(r.driver), path.c_str(), mem, FALSE, options, nullptr, nullptr);
  CSLDestroy(options);
  GDALClose(mem);
  ASSERT_NE(out, nullptr) << r.name << ": " << CPLGetLastErrorMsg();
  if (!r.overviews.empty()) {
    ASSERT_EQ(GDALBuildOverviews(out, "AVERAGE", static_cast<int>(r.overviews.size()), r.overviews.data(), 0,
                                 nullptr, nullptr, nullptr),
              CE_None);
  }
  GDALClose(out);
}

std::vector<double> ReadReference(const std::string& path, int x, int y, int width, int height,
                                  const std::vector<int>& bands) {
  std::vector<double> out(static_cast<size_t>(width) * height * bands.size());
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  EXPECT_NE(ds, nullptr);
  if (ds == nullptr) return out;
  const auto n = static_cast<GSpacing>(bands.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(GDALRasterIOEx(GDALGetRasterBand(ds, bands[i] + 1), GF_Read, x, y, width, height, out.data() + i, width,
                             height, GDT_Float64, n * 8, n * 8 * width, nullptr),
              CE_None);
  }
  GDALClose(ds);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace vemo::test
