// One handle shared by threads while another thread opens other images in it and a last one
// destroys it: no call may use an image after it was released, each sees one image whole, and
// every image is released once its last call is done. Run under ASan and TSan.
#include "VemoWrapper.h"
#include "fake_component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kReaders = 4;
constexpr int kReloads = 200;

// Two images that differ in everything a call reads: size, and colour model, so a decode
// prepared from one image's description and sent to the other is counted by the component.
const ImageDescription kWide = MakeDescription(640, 480);
const ImageDescription kTall = MakeDescription(300, 900, CapSetRegion | CapMagAny | CapUnclipped, ColourModelGrey, 1);

bool IsOneOf(int value, int a, int b) { return value == a || value == b; }

TEST(ReaderThreads, DrawWhileAnotherThreadReloadsAndAThirdDestroys) {
  const ComScope com;
  FakeComponent component;
  component.behaviour.imagesByPath = {{"wide.tif", kWide}, {"tall.tif", kTall}};
  ReaderHandle handle = VemoReaderCreate();
  ASSERT_EQ(LoadFile(handle, u"wide.tif"), 1);

  std::atomic<int> reloads{0};
  // Set before VemoReaderDestroy is called, and after it returned.
  std::atomic<bool> destroying{false}, destroyed{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    const ComScope threadCom;
    for (int i = 0; !destroyed; ++i) {
      const int loaded = LoadFile(handle, i % 2 == 0 ? u"tall.tif" : u"wide.tif");
      // Until the handle is destroyed every open succeeds.
      if (loaded != 1 && !destroying) ++wrong;
      ++reloads;
    }
  });
  threads.emplace_back([&] {
    while (reloads < kReloads) std::this_thread::yield();
    destroying = true;
    VemoReaderDestroy(handle);
    destroyed = true;
  });
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      const ComScope threadCom;
      // Rounds go on until two have started after the destruction; those find the handle
      // refused everywhere.
      for (int after = 0; after < 2;) {
        const bool gone = destroyed;
        HBITMAP bitmap = GetBitmap(handle, t, t, 40, 20, -(t % 2));
        const int width = GetWidth(handle), height = GetHeight(handle), loaded = IsFileLoaded(handle);
        if (gone) {
          if (bitmap != nullptr || width != 0 || height != 0 || loaded != 0) ++wrong;
          ++after;
        } else if (!destroying) {
          if (bitmap == nullptr || !IsOneOf(width, kWide.width, kTall.width) ||
              !IsOneOf(height, kWide.height, kTall.height) || loaded != 1) {
            ++wrong;
          }
        } else if (!IsOneOf(width, 0, kWide.width) && !IsOneOf(width, 0, kTall.width)) {
          ++wrong;  // destroyed during the round: an image's width or nothing
        }
        if (bitmap != nullptr && DeleteBitmapObject(bitmap) != 1) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(component.record().foreignDecodes, 0);
  EXPECT_GE(reloads.load(), kReloads);
  EXPECT_EQ(component.liveObjects(), 0);  // every image released, none twice (ASan)
}

}  // namespace
