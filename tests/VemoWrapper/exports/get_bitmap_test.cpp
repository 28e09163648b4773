// GetBitmap through the exports: what the component is asked for, and the bitmap that comes back.
#include "VemoWrapper.h"
#include "fake_component.h"
#include "loaded_handle_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Dib {
  DIBSECTION section{};
  const uint8_t* Row(int fromTop) const {
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    return bits + static_cast<size_t>(section.dsBm.bmHeight - 1 - fromTop) * section.dsBm.bmWidthBytes;
  }
};

class GetBitmapTest : public LoadedHandleTest {
 protected:

  // The bitmap's record, after checking it is a 24-bit bottom-up DIB section; the bitmap is
  // deleted by the caller through `bitmap`.
  static Dib Inspect(HBITMAP bitmap) {
    Dib dib;
    EXPECT_EQ(GetObject(bitmap, sizeof(DIBSECTION), &dib.section), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(dib.section.dsBmih.biBitCount, 24);
    EXPECT_EQ(dib.section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_GT(dib.section.dsBmih.biHeight, 0);  // bottom-up
    return dib;
  }

  // Whether the request asked for `scene` at magnification `m`, exactly.
  static void ExpectScene(const DecodeRequest& q, const ViewRect& scene, double m, const char* name = "") {
    EXPECT_EQ(q.sceneRect.x, scene.x) << name;
    EXPECT_EQ(q.sceneRect.y, scene.y) << name;
    EXPECT_EQ(q.sceneRect.width, scene.width) << name;
    EXPECT_EQ(q.sceneRect.height, scene.height) << name;
    EXPECT_EQ(q.magnification, m) << name;
  }

  DecodeRequest LastDecode() const {
    const auto record = component.record();
    EXPECT_FALSE(record.decodes.empty());
    return record.decodes.empty() ? DecodeRequest{} : record.decodes.back();
  }
};

TEST_F(GetBitmapTest, FullSizeViewAsksForTheRectangleAndMakesAWiderBitmap) {
  HBITMAP bitmap = GetBitmap(handle, 0, 0, 256, 256, 1);
  ASSERT_NE(bitmap, nullptr);
  const Dib dib = Inspect(bitmap);
  EXPECT_EQ(dib.section.dsBm.bmWidth, 260);
  EXPECT_EQ(dib.section.dsBm.bmHeight, 256);

  const DecodeRequest q = LastDecode();
  ExpectScene(q, {0, 0, 260, 256}, 1.0);
  EXPECT_EQ(q.rowStride, 780);
  EXPECT_EQ(q.structSize, 1120);
  EXPECT_EQ(q.outputBands, 3);
  EXPECT_EQ(q.bandMap[0], 2);
  EXPECT_EQ(q.bandMap[1], 1);
  EXPECT_EQ(q.bandMap[2], 0);
  EXPECT_NE(q.buffer, nullptr);
  EXPECT_EQ(component.record().decodeArguments.back(), std::make_pair(2, 0));
  EXPECT_EQ(DeleteBitmapObject(bitmap), 1);
}

TEST_F(GetBitmapTest, FirstDecodedRowIsTheTopOfThePicture) {
  HBITMAP bitmap = GetBitmap(handle, 10, 20, 64, 32, 0);
  ASSERT_NE(bitmap, nullptr);
  const Dib dib = Inspect(bitmap);
  ASSERT_EQ(dib.section.dsBm.bmWidth, 68);
  ASSERT_EQ(dib.section.dsBm.bmHeight, 32);
  const DecodeRequest q = LastDecode();
  EXPECT_EQ(q.sceneRect.x, 10.0);
  EXPECT_EQ(q.sceneRect.y, 20.0);
  for (int r = 0; r < 32; ++r) {
    for (int b = 0; b < 68 * 3; ++b) {
      ASSERT_EQ(dib.Row(r)[b], static_cast<uint8_t>(r * 7 + b)) << "row " << r << " byte " << b;
    }
  }
  DeleteBitmapObject(bitmap);
}

TEST_F(GetBitmapTest, LevelsGiveTheirSizesAndMagnifications) {
  struct Case {
    int width, height, level;
    LONG bitmapWidth, bitmapHeight;
    double magnification;
  } cases[] = {
      {256, 256, 0, 260, 256, 1.0},  {256, 256, 1, 260, 256, 1.0}, {100, 100, -1, 52, 50, 0.5},
      {100, 40, 2, 204, 80, 2.0},    {3, 100, -2, 4, 25, 0.25},    {255, 8, 1, 256, 8, 1.0},
      {1000, 1000, -3, 128, 125, 0.125},
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = GetBitmap(handle, 0, 0, c.width, c.height, c.level);
    ASSERT_NE(bitmap, nullptr) << c.width << " at level " << c.level;
    const Dib dib = Inspect(bitmap);
    EXPECT_EQ(dib.section.dsBm.bmWidth, c.bitmapWidth) << c.width << " at level " << c.level;
    EXPECT_EQ(dib.section.dsBm.bmHeight, c.bitmapHeight) << c.height << " at level " << c.level;
    EXPECT_EQ(LastDecode().magnification, c.magnification) << c.level;
    DeleteBitmapObject(bitmap);
  }
}

TEST_F(GetBitmapTest, LevelZeroAndOneGiveTheSamePixels) {
  HBITMAP a = GetBitmap(handle, 5, 5, 40, 30, 0);
  HBITMAP b = GetBitmap(handle, 5, 5, 40, 30, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const Dib da = Inspect(a), db = Inspect(b);
  EXPECT_EQ(std::memcmp(da.section.dsBm.bmBits, db.section.dsBm.bmBits, da.section.dsBmih.biSizeImage), 0);
  DeleteBitmapObject(a);
  DeleteBitmapObject(b);
}

TEST_F(GetBitmapTest, FailuresGiveNull) {
  struct Case {
    const char* name;
    int x, y, width, height, level;
    bool decodes;  // whether the failure comes only from the DIB section, after the decode
  } cases[] = {
      {"zero height", 0, 0, 3, 3, -2, true},
      {"small negative width", 0, 0, -1, 8, 0, false},
      {"negative width", 0, 0, -8, 8, 0, false},
      {"negative height", 0, 0, 8, -8, 0, false},
      {"width beyond 32 bits", 0, 0, INT_MAX, 8, 1, false},
      {"bitmap width beyond 32 bits", 0, 0, INT_MAX, 0, 1, false},
      {"bitmap bytes overflowing 64 bits", 0, 0, INT_MAX, INT_MAX, 1, false},
      {"level too large", 0, 0, 100, 100, 40, false},
      {"level far too large", 0, 0, 100, 100, INT_MAX, false},
      {"bitmap beyond 32-bit bytes", 0, 0, 40000, 40000, 1, false},
  };
  for (const Case& c : cases) {
    const size_t decodesBefore = component.record().decodes.size();
    EXPECT_EQ(GetBitmap(handle, c.x, c.y, c.width, c.height, c.level), nullptr) << c.name;
    EXPECT_EQ(component.record().decodes.size(), decodesBefore + (c.decodes ? 1 : 0)) << c.name;
  }
}

TEST_F(GetBitmapTest, FailingDecodeGivesNull) {
  component.behaviour.decodeResult = E_FAIL;
  EXPECT_EQ(GetBitmap(handle, 0, 0, 64, 64, 0), nullptr);  // the buffer is freed: ASan's leak check
  EXPECT_EQ(component.record().decodes.size(), 1u);
}

TEST_F(GetBitmapTest, HandlesWithoutAnImageGiveNull) {
  EXPECT_EQ(GetBitmap(nullptr, 0, 0, 64, 64, 0), nullptr);
  ReaderHandle empty = VemoReaderCreate();
  EXPECT_EQ(GetBitmap(empty, 0, 0, 64, 64, 0), nullptr);
  VemoReaderDestroy(empty);
  component.behaviour.describeResult = E_FAIL;
  EXPECT_EQ(GetBitmap(handle, 0, 0, 64, 64, 0), nullptr);
  EXPECT_TRUE(component.record().decodes.empty());
}

TEST_F(GetBitmapTest, GreyOutputIsSpreadOverTheThreeBytes) {
  component.behaviour.description = MakeDescription(640, 480, CapSetRegion | CapMagAny | CapUnclipped, ColourModelGrey, 1);
  HBITMAP bitmap = GetBitmap(handle, 0, 0, 16, 4, 0);
  ASSERT_NE(bitmap, nullptr);
  const Dib dib = Inspect(bitmap);
  const DecodeRequest q = LastDecode();
  EXPECT_EQ(q.outputBands, 1);
  EXPECT_EQ(q.rowStride, 20);
  for (int r = 0; r < 4; ++r) {
    for (int n = 0; n < 20; ++n) {
      const uint8_t grey = static_cast<uint8_t>(r * 7 + n);
      ASSERT_EQ(dib.Row(r)[3 * n], grey);
      ASSERT_EQ(dib.Row(r)[3 * n + 1], grey);
      ASSERT_EQ(dib.Row(r)[3 * n + 2], grey);
    }
  }
  DeleteBitmapObject(bitmap);
}

TEST_F(GetBitmapTest, SmallerBuffersAreReadOnlyAsFarAsTheyGo) {
  // Without CapUnclipped the region is clipped to the whole image, (0, 0, 1, 1) in normalised
  // units: the buffer holds one pixel, and the rest of the bitmap stays black.
  component.behaviour.description = MakeDescription(640, 480, CapSetRegion | CapMagAny);
  HBITMAP bitmap = GetBitmap(handle, 0, 0, 64, 64, 0);
  ASSERT_NE(bitmap, nullptr);
  const DecodeRequest q = LastDecode();
  EXPECT_EQ(q.sceneRect.width, 1.0);
  EXPECT_EQ(q.sceneRect.height, 1.0);
  const Dib dib = Inspect(bitmap);
  EXPECT_EQ(dib.Row(0)[0], 0);
  EXPECT_EQ(dib.Row(0)[1], 1);
  EXPECT_EQ(dib.Row(0)[2], 2);
  for (int b = 3; b < 68 * 3; ++b) ASSERT_EQ(dib.Row(0)[b], 0) << b;
  for (int b = 0; b < 68 * 3; ++b) ASSERT_EQ(dib.Row(1)[b], 0) << b;
  DeleteBitmapObject(bitmap);
}

TEST_F(GetBitmapTest, PixelsNoBufferCoversAreBlackWhereAnEarlierBitmapsMemoryIsReused) {
  // A whole bitmap of the pattern, deleted, then bitmaps of the same size that the buffer covers
  // only in part (a clipped region, one grey band of a smaller scene): what it does not cover is
  // black, whatever memory the new section reuses.
  for (int round = 0; round < 3; ++round) {
    component.behaviour.description = MakeDescription(640, 480, CapSetRegion | CapMagAny | CapUnclipped);
    HBITMAP whole = GetBitmap(handle, 0, 0, 64, 64, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Inspect(whole).Row(63)[3], (63 * 7 + 3) & 0xFF);
    DeleteBitmapObject(whole);
    component.behaviour.description = MakeDescription(640, 480, CapSetRegion | CapMagAny);
    HBITMAP clipped = GetBitmap(handle, 0, 0, 64, 64, 0);
    ASSERT_NE(clipped, nullptr);
    const Dib dib = Inspect(clipped);
    for (int r = 0; r < 64; ++r) {
      for (int b = r == 0 ? 3 : 0; b < 68 * 3; ++b) ASSERT_EQ(dib.Row(r)[b], 0) << "row " << r << " byte " << b;
    }
    DeleteBitmapObject(clipped);
  }
}

TEST_F(GetBitmapTest, ARequestRewrittenByTheComponentDoesNotSteerTheCopy) {
  // A component that fills the buffer and then writes a larger scene and stride into the request:
  // the copy still reads only the buffer that was allocated (ASan would see an overrun).
  component.behaviour.fill = [](DecodeRequest& request) {
    FakeComponent::DefaultFill(request);
    request.sceneRect.width *= 64;
    request.sceneRect.height *= 64;
    request.rowStride *= 64;
    request.outputBands = 4;
    request.rowAlignment = 1 << 30;
  };
  HBITMAP bitmap = GetBitmap(handle, 0, 0, 64, 16, 0);
  ASSERT_NE(bitmap, nullptr);
  const Dib dib = Inspect(bitmap);
  EXPECT_EQ(dib.section.dsBm.bmWidth, 68);
  for (int b = 0; b < 68 * 3; ++b) ASSERT_EQ(dib.Row(15)[b], (15 * 7 + b) & 0xFF) << b;
  DeleteBitmapObject(bitmap);
}

TEST_F(GetBitmapTest, ViewFollowsTheCapabilities) {
  const double kMin = 1.0 / (1 << 20);
  struct Case {
    const char* name;
    uint32_t flags;
    double maxMagnification, minMagnification;
    int level;
    double magnificationSent;
    ViewRect scene;
  } cases[] = {
      // The region stays the whole image without CapSetRegion.
      {"no region", CapMagAny, 1024, kMin, -1, 0.5, {0, 0, 1, 1}},
      // Without a magnification capability the description's minimum stays.
      {"no magnification", CapSetRegion | CapUnclipped, 1024, kMin, -1, kMin, {8, 4, 24, 8}},
      {"power of two", CapSetRegion | CapMagPowerOfTwo | CapUnclipped, 1024, kMin, -1, 0.5, {8, 4, 24, 8}},
      // A level's magnification is a power of two already; the range is applied after snapping,
      // so a bound that is none is kept as it is (snapping it would give 0.25 and 4).
      {"power of two, raised to the minimum", CapSetRegion | CapMagPowerOfTwo | CapUnclipped, 1024, 0.3, -2, 0.3,
       {8, 4, 12, 4}},
      {"power of two, lowered to the maximum", CapSetRegion | CapMagPowerOfTwo | CapUnclipped, 3, kMin, 3, 3,
       {8, 4, 164, 64}},
  };
  for (const Case& c : cases) {
    ImageDescription d = MakeDescription(640, 480, c.flags);
    d.maxMagnification = c.maxMagnification;
    d.minMagnification = c.minMagnification;
    component.behaviour.description = d;
    HBITMAP bitmap = GetBitmap(handle, 8, 4, 40, 16, c.level);  // at level -1: scaled 20 x 8, bitmap 24 x 8
    ASSERT_NE(bitmap, nullptr) << c.name;
    ExpectScene(LastDecode(), c.scene, c.magnificationSent, c.name);
    DeleteBitmapObject(bitmap);
  }
}

// An image of no pixels: the view's geometry stays in normalised units, so the rectangle still
// reaches the component as asked and the bitmap has the requested size; nothing divides by the
// zero size on the way.
TEST_F(GetBitmapTest, ZeroSizeImageStillGivesTheRequestedBitmap) {
  component.behaviour.description = MakeDescription(0, 0);
  EXPECT_EQ(GetWidth(handle), 0);
  EXPECT_EQ(GetHeight(handle), 0);
  HBITMAP bitmap = GetBitmap(handle, 2, 3, 16, 8, 0);
  ASSERT_NE(bitmap, nullptr);
  const Dib dib = Inspect(bitmap);
  EXPECT_EQ(dib.section.dsBm.bmWidth, 20);
  EXPECT_EQ(dib.section.dsBm.bmHeight, 8);
  ExpectScene(LastDecode(), {2, 3, 20, 8}, 1.0);
  DeleteBitmapObject(bitmap);
}

TEST_F(GetBitmapTest, ManyThreadsOnOneHandle) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        HBITMAP bitmap = GetBitmap(handle, t * 10, i, 32 + t, 16, -(i % 3));
        BITMAP record{};
        if (bitmap == nullptr || GetObject(bitmap, sizeof(BITMAP), &record) != sizeof(BITMAP) ||
            record.bmWidth % 4 != 0 || DeleteBitmapObject(bitmap) != 1) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(component.record().decodes.size(), 8u * 40u);
}

}  // namespace
