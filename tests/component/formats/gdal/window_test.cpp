// Samples that GDAL reads straight (types the tile cache does not keep): an output pixel shows
// the same value whatever window around it a view reads, at the image's edges too.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

namespace vemo::test {
namespace {

TEST(GdalWindows, APixelDoesNotDependOnTheWindowAroundIt) {
  TempDir dir;
  const std::string path = dir.File("float64.tif");
  WriteImage({"float64.tif", "GTiff", 301, 203, 3, GDT_Float64, {}, {}}, path);
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(path.c_str(), &hr));
  ASSERT_EQ(hr, S_OK);
  // At a quarter of full size, output pixel (i, j) of a scene at (x, y) covers image pixels
  // [x + 4i, x + 4i + 4) x [y + 4j, y + 4j + 4). Image block (40..44, 60..64) seen from scenes
  // of several sizes and places, some reaching past the image's far edges.
  const struct {
    double x, y, width, height;
  } scenes[] = {{40, 60, 1, 1}, {0, 0, 80, 60}, {8, 12, 74, 50}, {-24, -20, 90, 70}, {40, 60, 66, 36}};
  for (const int32_t type : {SampleTypeUInt8, SampleTypeFloat32}) {
    std::vector<double> seen;
    for (const auto& s : scenes) {
      TestRequest request(s.x, s.y, s.width, s.height, 0.25, {2, 1, 0}, type);
      ASSERT_EQ(source->Decode(&request.q, 2, 0), S_OK);
      const int column = static_cast<int>((40 - s.x) / 4), row = static_cast<int>((60 - s.y) / 4);
      for (int b = 0; b < 3; ++b) seen.push_back(request.At(column, row, b));
    }
    for (size_t k = 3; k < seen.size(); ++k) {
      EXPECT_NEAR(seen[k], seen[k % 3], type == SampleTypeUInt8 ? 0.0 : 1e-3)
          << "sample type " << type << ", scene " << k / 3 << ", band " << k % 3;
    }
  }
}

}  // namespace
}  // namespace vemo::test
