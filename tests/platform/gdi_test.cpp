// Bitmap sections: validation, layout, the records GetObject fills and the handle table.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A header with room for three colour masks after it, as BI_BITFIELDS needs.
struct InfoWithMasks {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

InfoWithMasks MakeInfo(LONG width, LONG height, WORD bit_count, DWORD compression = BI_RGB) {
  InfoWithMasks info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bit_count;
  info.header.biCompression = compression;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  return info;
}

const BITMAPINFO* AsInfo(const InfoWithMasks& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

// A bitmap deleted at the end of the scope.
class Section {
 public:
  explicit Section(const InfoWithMasks& info)
      : handle_(CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits_, nullptr, 0)) {}
  ~Section() {
    if (handle_ != nullptr) DeleteObject(handle_);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  HBITMAP handle() const { return handle_; }
  void* bits() const { return bits_; }

 private:
  void* bits_ = nullptr;
  HBITMAP handle_;
};

TEST(CreateDIBSection, RefusesWhatThePlatformRefuses) {
  struct Case {
    const char* name;
    InfoWithMasks info;
    UINT usage = DIB_RGB_COLORS;
    HANDLE section = nullptr;
  };
  auto with = [](InfoWithMasks info, auto change) {
    change(info.header);
    return info;
  };
  const InfoWithMasks good = MakeInfo(4, 4, 24);
  int file_mapping;
  const Case cases[] = {
      {"header too small", with(good, [](auto& h) { h.biSize = 39; })},
      {"width 0", MakeInfo(0, 4, 24)},
      {"width -1", MakeInfo(-1, 4, 24)},
      {"height 0", MakeInfo(4, 0, 24)},
      {"height INT32_MIN", MakeInfo(4, INT32_MIN, 24)},
      {"planes 0", with(good, [](auto& h) { h.biPlanes = 0; })},
      {"planes 2", with(good, [](auto& h) { h.biPlanes = 2; })},
      {"bit count 0", MakeInfo(4, 4, 0)},
      {"bit count 2", MakeInfo(4, 4, 2)},
      {"bit count 48", MakeInfo(4, 4, 48)},
      {"bit fields at 24 bits", MakeInfo(4, 4, 24, BI_BITFIELDS)},
      {"run-length compression", MakeInfo(4, 4, 8, 1)},
      {"row wider than 2 GiB", MakeInfo(INT32_MAX, 1, 32)},
      {"image of 16 GiB", MakeInfo(65536, 65536, 32)},
      {"image of 2^31 bytes", MakeInfo(1, 1 << 29, 32)},
      {"image of 2^31 bytes, top-down", MakeInfo(1, -(1 << 29), 32)},
      {"usage 2", good, 2},
      {"file mapping", good, DIB_RGB_COLORS, &file_mapping},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int dummy;
    void* bits = &dummy;
    EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(c.info), c.usage, &bits, c.section, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    if (c.section != nullptr) continue;
    bits = &dummy;
    EXPECT_EQ(PosixwinCreateDIBSectionForOverwrite(AsInfo(c.info), c.usage, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(PosixwinCreateDIBSectionForOverwrite(nullptr, DIB_RGB_COLORS, &bits), nullptr);
}

// A section made for overwriting is an ordinary one, and its memory, once deleted, reaches the
// next CreateDIBSection zeroed like any other.
TEST(CreateDIBSection, AfterASectionMadeForOverwritingStillStartsZeroed) {
  for (int round = 0; round < 4; ++round) {
    void* bits = nullptr;
    HBITMAP dirty = PosixwinCreateDIBSectionForOverwrite(AsInfo(MakeInfo(30, 20, 24)), DIB_RGB_COLORS, &bits);
    ASSERT_NE(dirty, nullptr);
    DIBSECTION record{};
    ASSERT_EQ(GetObject(dirty, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(record.dsBm.bmBits, bits);
    EXPECT_EQ(record.dsBm.bmWidthBytes, 92);
    EXPECT_EQ(record.dsBmih.biSizeImage, 92u * 20);
    std::memset(bits, 0xFF, 92 * 20);
    ASSERT_TRUE(DeleteObject(dirty));
    const Section clean(MakeInfo(30, 20, 24));
    ASSERT_NE(clean.bits(), nullptr);
    const auto* pixels = static_cast<const BYTE*>(clean.bits());
    EXPECT_TRUE(std::all_of(pixels, pixels + 92 * 20, [](BYTE b) { return b == 0; }));
  }
}

// Deleted sections' memory goes first to the thread that deleted it, newest first, whichever
// thread deleted one since: threads that each keep making and deleting a bitmap write pages of
// their own.
TEST(CreateDIBSection, MemoryGoesBackToTheThreadThatDeletedIt) {
  const InfoWithMasks info = MakeInfo(640, 480, 24);
  const auto make = [&] {
    void* bits = nullptr;
    HBITMAP bitmap = PosixwinCreateDIBSectionForOverwrite(AsInfo(info), DIB_RGB_COLORS, &bits);
    EXPECT_NE(bitmap, nullptr);
    return std::pair{bitmap, bits};
  };
  // The other thread runs its next step each time `go` is released, then releases `done`.
  std::binary_semaphore go(0), done(0);
  std::pair<HBITMAP, void*> first, second, again;
  std::thread other([&] {
    const auto step = [&](const auto& work) {
      go.acquire();
      work();
      done.release();
    };
    step([&] { first = make(), second = make(); });
    step([&] { EXPECT_TRUE(DeleteObject(first.first)); });
    step([&] { EXPECT_TRUE(DeleteObject(second.first)); });
    step([&] { again = make(); });
    EXPECT_TRUE(DeleteObject(again.first));
  });
  const auto step = [&] {
    go.release();
    done.acquire();
  };
  const auto mine = make();
  step();
  ASSERT_NE(first.second, second.second);
  step();
  EXPECT_TRUE(DeleteObject(mine.first));
  step();   // deleted in the order first, mine, second
  const auto mineAgain = make();
  EXPECT_EQ(mineAgain.second, mine.second);
  step();
  EXPECT_EQ(again.second, second.second);
  EXPECT_TRUE(DeleteObject(mineAgain.first));
  other.join();
}

TEST(CreateDIBSection, RowsArePaddedToFourBytes) {
  struct Case {
    LONG width;
    WORD bit_count;
    DWORD compression;
    LONG stride;
  };
  const Case cases[] = {
      {1, 1, BI_RGB, 4},  {33, 1, BI_RGB, 8},     {9, 4, BI_RGB, 8},  {5, 8, BI_RGB, 8},
      {3, 16, BI_RGB, 8}, {3, 16, BI_BITFIELDS, 8}, {3, 24, BI_RGB, 12}, {3, 32, BI_BITFIELDS, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.bit_count << " bits");
    const Section section(MakeInfo(c.width, 3, c.bit_count, c.compression));
    ASSERT_NE(section.handle(), nullptr);
    BITMAP bitmap{};
    ASSERT_EQ(GetObject(section.handle(), sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
    EXPECT_EQ(bitmap.bmWidthBytes, c.stride);
  }
}

TEST(GetObjectRecords, DescribeATopDownSection) {
  const Section section(MakeInfo(5, -3, 16, BI_BITFIELDS));
  ASSERT_NE(section.handle(), nullptr);
  ASSERT_NE(section.bits(), nullptr);
  const auto* pixels = static_cast<const BYTE*>(section.bits());
  EXPECT_TRUE(std::all_of(pixels, pixels + 12 * 3, [](BYTE b) { return b == 0; }));

  EXPECT_EQ(GetObjectA(section.handle(), 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(GetObjectA(section.handle(), sizeof(BITMAP) - 1, nullptr), static_cast<int>(sizeof(BITMAP)));
  DIBSECTION record{};
  EXPECT_EQ(GetObjectA(section.handle(), sizeof(BITMAP) - 1, &record), 0);

  // A buffer between the two records receives the BITMAP only.
  ASSERT_EQ(GetObjectW(section.handle(), sizeof(DIBSECTION) - 1, &record), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(record.dsBm.bmType, 0);
  EXPECT_EQ(record.dsBm.bmWidth, 5);
  EXPECT_EQ(record.dsBm.bmHeight, 3);  // rows, without the top-down sign
  EXPECT_EQ(record.dsBm.bmWidthBytes, 12);
  EXPECT_EQ(record.dsBm.bmPlanes, 1);
  EXPECT_EQ(record.dsBm.bmBitsPixel, 16);
  EXPECT_EQ(record.dsBm.bmBits, section.bits());
  EXPECT_EQ(record.dsBmih.biSize, 0u);

  ASSERT_EQ(GetObjectA(section.handle(), sizeof record, &record), static_cast<int>(sizeof record));
  EXPECT_EQ(record.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(record.dsBmih.biWidth, 5);
  EXPECT_EQ(record.dsBmih.biHeight, -3);
  EXPECT_EQ(record.dsBmih.biBitCount, 16);
  EXPECT_EQ(record.dsBmih.biCompression, static_cast<DWORD>(BI_BITFIELDS));
  EXPECT_EQ(record.dsBmih.biSizeImage, 36u);
  EXPECT_EQ(record.dsBitfields[0], 0xF800u);
  EXPECT_EQ(record.dsBitfields[2], 0x001Fu);
  EXPECT_EQ(record.dshSection, nullptr);
}

TEST(DeleteObject, OnlyALiveHandleDeletes) {
  HBITMAP stale;
  {
    const Section first(MakeInfo(2, 2, 32));
    stale = first.handle();
  }
  const Section second(MakeInfo(2, 2, 32));  // may take the freed slot
  ASSERT_NE(second.handle(), nullptr);
  const auto value = reinterpret_cast<uintptr_t>(second.handle());
  const uintptr_t generation_bit = uintptr_t{1} << (sizeof(uintptr_t) * 4);
  const HGDIOBJ refused[] = {
      nullptr,
      stale,
      reinterpret_cast<HGDIOBJ>(value ^ generation_bit),  // the right slot, another generation
      reinterpret_cast<HGDIOBJ>(value + 1000),            // a slot never made
      reinterpret_cast<HGDIOBJ>(uintptr_t{0xDEADBEEF}),
  };
  for (HGDIOBJ handle : refused) {
    SCOPED_TRACE(handle);
    EXPECT_FALSE(DeleteObject(handle));
    BITMAP bitmap;
    EXPECT_EQ(GetObject(handle, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(GetObject(handle, 0, nullptr), 0);
  }
  BITMAP bitmap;
  EXPECT_EQ(GetObject(second.handle(), sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));

  HBITMAP doomed = CreateDIBSection(nullptr, AsInfo(MakeInfo(1, 1, 8)), DIB_RGB_COLORS, nullptr, nullptr, 0);
  ASSERT_NE(doomed, nullptr);
  EXPECT_TRUE(DeleteObject(doomed));
  EXPECT_FALSE(DeleteObject(doomed));
}

TEST(DeleteObject, ThreadsCreateAndDeleteAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int& failed : failures) {
    threads.emplace_back([&failed] {
      for (int i = 0; i < 200; ++i) {
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, AsInfo(MakeInfo(8, 8, 24)), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) {
          ++failed;
          continue;
        }
        // A section's pixels start zeroed, also when its memory served an earlier one.
        auto* pixels = static_cast<BYTE*>(bits);
        if (!std::all_of(pixels, pixels + 8 * 8 * 3, [](BYTE b) { return b == 0; })) ++failed;
        std::memset(pixels, 0xFF, 8 * 8 * 3);  // the pixels are the caller's until deletion
        BITMAP record{};
        const bool described = GetObject(bitmap, sizeof record, &record) == sizeof record && record.bmBits == bits;
        if (!described || !DeleteObject(bitmap) || DeleteObject(bitmap)) ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
