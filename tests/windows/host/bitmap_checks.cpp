// GetBitmap's results read back through GDI: a 24-bit bottom-up DIB section whose width is the
// next multiple of 4 strictly above the scaled width, holding the synthetic image's scene with
// the first decoded row at the top of the picture and the bytes in blue, green, red order.
#include "host_checks.h"

#include "check.h"
#include "synthetic_image.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

struct BitmapCase {
  int x, y, width, height, level;
  double magnification;
  int dibWidth, dibHeight;
};

// Counts the pixels that differ from the scene, so one check covers a whole bitmap.
int CountWrongPixels(const DIBSECTION& dib, const BitmapCase& c) {
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  int wrong = 0;
  for (int row = 0; row < c.dibHeight; ++row) {
    const uint8_t* line = bits + static_cast<std::ptrdiff_t>(c.dibHeight - 1 - row) * dib.dsBm.bmWidthBytes;
    for (int column = 0; column < c.dibWidth; ++column) {
      const uint8_t* pixel = line + 3 * column;
      for (int byte = 0; byte < 3; ++byte) {
        const int band = 2 - byte;
        if (pixel[byte] != synthetic::SceneSample(c.x, c.y, column, row, c.magnification, band)) {
          if (wrong == 0) std::printf("  first wrong pixel: column %d, row %d from the top\n", column, row);
          ++wrong;
          break;
        }
      }
    }
  }
  return wrong;
}

}  // namespace

void CheckBitmaps(const VemoLibrary& library, const TestFiles& files) {
  const ReaderHandle handle = library.VemoReaderCreate();
  if (!CHECK(handle != nullptr)) return;
  if (!CHECK_EQ(library.LoadFile(handle, files.ascii.c_str()), 1)) {
    library.VemoReaderDestroy(handle);
    return;
  }
  const BitmapCase cases[] = {
      {0, 0, 256, 256, 1, 1.0, 260, 256},      // a multiple of 4 still grows by 4
      {0, 0, 256, 256, 0, 1.0, 260, 256},      // level 0 is level 1
      {600, 400, 255, 100, 1, 1.0, 256, 100},  // past the image's edge: black
      {100, 50, 100, 100, -1, 0.5, 52, 50},
      {10, 20, 64, 30, 2, 2.0, 132, 60},
      {0, 0, 3, 8, -2, 0.25, 4, 2},            // scaled width 0
  };
  for (const BitmapCase& c : cases) {
    std::printf("GetBitmap(%d, %d, %d, %d, level %d)\n", c.x, c.y, c.width, c.height, c.level);
    const HBITMAP bitmap = library.GetBitmap(handle, c.x, c.y, c.width, c.height, c.level);
    if (!CHECK(bitmap != nullptr)) continue;
    DIBSECTION dib{};
    if (CHECK_EQ(GetObjectW(bitmap, sizeof dib, &dib), sizeof dib)) {
      CHECK_EQ(dib.dsBmih.biBitCount, 24);
      CHECK_EQ(dib.dsBmih.biCompression, BI_RGB);
      CHECK_EQ(dib.dsBmih.biWidth, c.dibWidth);
      CHECK_EQ(dib.dsBmih.biHeight, c.dibHeight);  // positive: bottom-up
      CHECK_EQ(dib.dsBm.bmWidthBytes, c.dibWidth * 3);
      if (CHECK(dib.dsBm.bmBits != nullptr)) CHECK_EQ(CountWrongPixels(dib, c), 0);
    }
    CHECK_EQ(library.DeleteBitmapObject(bitmap), 1);
  }

  // The scene's near corner is in full-resolution pixels, as the shipped component reads it, not
  // in pixels of the zoomed image: pixel (column, row) from the top left shows image pixel
  // (imageX, imageY), written out here so that a change of SceneSample shows too.
  struct Pin {
    int x, y, width, height, level, column, row, imageX, imageY;
  };
  const Pin pins[] = {
      {100, 50, 100, 100, -1, 0, 0, 101, 51},  // zoomed pixels would show (200, 100)
      {100, 50, 100, 100, -1, 3, 2, 107, 55},
      {10, 20, 64, 30, 2, 3, 3, 11, 21},       // zoomed pixels would show (6, 11)
      {40, 8, 64, 64, -2, 1, 1, 46, 14},
  };
  for (const Pin& p : pins) {
    std::printf("GetBitmap(%d, %d, %d, %d, level %d), pixel (%d, %d)\n", p.x, p.y, p.width, p.height, p.level,
                p.column, p.row);
    const HBITMAP bitmap = library.GetBitmap(handle, p.x, p.y, p.width, p.height, p.level);
    if (!CHECK(bitmap != nullptr)) continue;
    DIBSECTION dib{};
    if (CHECK_EQ(GetObjectW(bitmap, sizeof dib, &dib), sizeof dib) && CHECK(dib.dsBm.bmBits != nullptr)) {
      const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
      const uint8_t* pixel = bits + static_cast<std::ptrdiff_t>(dib.dsBm.bmHeight - 1 - p.row) * dib.dsBm.bmWidthBytes +
                             3 * p.column;
      CHECK_EQ(pixel[2], p.imageX & 0xFF);                               // red: x
      CHECK_EQ(pixel[1], p.imageY & 0xFF);                               // green: y
      CHECK_EQ(pixel[0], (p.imageX * 7 + p.imageY * 13 + 1) & 0xFF);     // blue
    }
    CHECK_EQ(library.DeleteBitmapObject(bitmap), 1);
  }
  library.VemoReaderDestroy(handle);
}
