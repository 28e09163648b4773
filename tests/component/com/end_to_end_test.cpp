// A host's view: the library's exports open a real file through CoCreateInstance's lookup of
// the installed component and return bitmaps with the file's pixels.
#include "test_images.h"

#include <VemoWrapper.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace vemo::test {
namespace {

std::vector<WCHAR> Utf16(const std::string& path) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(n > 0 ? n : 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  return wide;
}

TEST(EndToEnd, GetBitmapShowsTheFilesPixels) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  TempDir dir;
  const std::string path = dir.File("image.tif");
  WriteImage({"image.tif", "GTiff", 400, 300, 3, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, {2, 4}},
             path);
  ReaderHandle reader = VemoReaderCreate();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(LoadFile(reader, Utf16(dir.File("missing.tif")).data()), 0);
  ASSERT_EQ(LoadFile(reader, Utf16(path).data()), 1);
  EXPECT_EQ(GetWidth(reader), 400);
  EXPECT_EQ(GetHeight(reader), 300);

  // Level 1 is magnification 1: a 60 x 40 request becomes a 64 x 40 bitmap.
  const int x = 50, y = 30;
  HBITMAP bitmap = GetBitmap(reader, x, y, 60, 40, 1);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObject(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
  ASSERT_EQ(dib.dsBm.bmWidth, 64);
  ASSERT_EQ(dib.dsBm.bmHeight, 40);
  ASSERT_EQ(dib.dsBm.bmBitsPixel, 24);
  const std::vector<double> ref = ReadReference(path, x, y, 64, 40, {2, 1, 0});
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  for (int r = 0; r < 40; ++r) {
    const uint8_t* row = bits + (39 - r) * dib.dsBm.bmWidthBytes;  // bottom-up
    for (int c = 0; c < 64 * 3; ++c) ASSERT_EQ(row[c], ref[r * 64 * 3 + c]) << "row " << r << " byte " << c;
  }
  EXPECT_EQ(DeleteBitmapObject(bitmap), 1);

  // Every level a host asks for gives a bitmap of the scaled size.
  for (int level = -8; level <= 3; ++level) {
    const double m = level <= 0 ? 1.0 / (1 << -level) : 1 << (level - 1);
    const int scaled = static_cast<int>(256 * m);
    HBITMAP b = GetBitmap(reader, 10, 20, 256, 256, level);
    ASSERT_NE(b, nullptr) << "level " << level;
    ASSERT_EQ(GetObject(b, sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, scaled - scaled % 4 + 4) << "level " << level;
    EXPECT_EQ(dib.dsBm.bmHeight, scaled) << "level " << level;
    DeleteBitmapObject(b);
  }
  VemoReaderDestroy(reader);
  CoUninitialize();
}

// The bitmap's size follows the level alone while the view's magnification is clamped to the
// component's range, so the range must reach every level that still makes a bitmap (up to
// level 15, magnification 2^14, and down to level -30). The content is the image at the level's
// magnification, not at a clamped one: bitmap column c shows image column x + c / m.
TEST(EndToEnd, TheExtremeLevelsShowTheImageAtTheirMagnification) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  TempDir dir;
  const std::string path = dir.File("image.tif");
  WriteImage({"image.tif", "GTiff", 64, 64, 3, GDT_Byte, {}, {}}, path);
  const std::vector<double> ref = ReadReference(path, 0, 0, 64, 64, {2, 1, 0});
  ReaderHandle reader = VemoReaderCreate();
  ASSERT_EQ(LoadFile(reader, Utf16(path).data()), 1);
  const struct {
    int x, y, width, height, level;
    int column;  // a bitmap column at the centre of one image pixel, and that pixel's column
    int imageColumn;
  } cases[] = {
      {10, 20, 1, 1, 13, 2048, 10},  // 4100 x 4096 from one pixel
      {10, 20, 2, 1, 12, 3072, 11},  // 4100 x 2048: the second pixel's middle
  };
  for (const auto& c : cases) {
    HBITMAP bitmap = GetBitmap(reader, c.x, c.y, c.width, c.height, c.level);
    ASSERT_NE(bitmap, nullptr) << "level " << c.level;
    DIBSECTION dib{};
    ASSERT_EQ(GetObject(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    // The middle row (bottom-up, so counted from the end) lies at the centre of image row y.
    const auto* middle = static_cast<const uint8_t*>(dib.dsBm.bmBits) + (dib.dsBm.bmHeight / 2) * dib.dsBm.bmWidthBytes;
    for (int b = 0; b < 3; ++b) {
      EXPECT_NEAR(middle[c.column * 3 + b], ref[(c.y * 64 + c.imageColumn) * 3 + b], 1) << "level " << c.level;
    }
    DeleteBitmapObject(bitmap);
  }
  // A rectangle 2^30 pixels a side at level -30 is a bitmap of one row.
  HBITMAP row = GetBitmap(reader, 0, 0, 1 << 30, 1 << 30, -30);
  ASSERT_NE(row, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObject(row, sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmWidth, 4);
  EXPECT_EQ(dib.dsBm.bmHeight, 1);
  DeleteBitmapObject(row);
  VemoReaderDestroy(reader);
  CoUninitialize();
}

}  // namespace
}  // namespace vemo::test
