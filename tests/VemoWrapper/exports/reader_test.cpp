// The reader handle's life cycle and LoadFile, seen through the exports and a recording component.
#include "VemoWrapper.h"
#include "fake_component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class ReaderTest : public ::testing::Test {
 protected:
  ComScope com;
  FakeComponent component;
  ReaderHandle handle = VemoReaderCreate();

  ~ReaderTest() override { VemoReaderDestroy(handle); }

  int Load(const std::string& utf8) { return LoadFile(handle, Utf16(utf8).c_str()); }
};

TEST_F(ReaderTest, NewHandleIsEmptyAndDestroyingItCallsNothing) {
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(IsFileLoaded(handle), 0);
  EXPECT_EQ(GetWidth(handle), 0);
  EXPECT_EQ(GetHeight(handle), 0);
  VemoReaderDestroy(handle);
  handle = nullptr;
  EXPECT_EQ(component.record().creates, 0);
  EXPECT_EQ(component.record().describes, 0);
}

// Handles are made again in the room of destroyed ones: a new one must not inherit the image
// of the one before.
TEST_F(ReaderTest, NewHandleAfterLoadedOnesWereDestroyedIsEmpty) {
  for (int round = 0; round < 3; ++round) {
    ReaderHandle loaded[4];
    for (ReaderHandle& h : loaded) {
      h = VemoReaderCreate();
      ASSERT_EQ(LoadFile(h, u"a.tif"), 1);
    }
    for (ReaderHandle h : loaded) VemoReaderDestroy(h);
    EXPECT_EQ(component.liveObjects(), 0) << round;
    ReaderHandle fresh = VemoReaderCreate();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(IsFileLoaded(fresh), 0) << round;
    EXPECT_EQ(GetWidth(fresh), 0) << round;
    VemoReaderDestroy(fresh);
  }
}

// A destroyed handle is refused, also once its room holds a new handle, and so is a value that
// no VemoReaderCreate gave: none reaches an image or the component.
TEST_F(ReaderTest, DestroyedAndForgedHandlesAreRefused) {
  component.behaviour.description = MakeDescription(800, 500);
  ReaderHandle stale = VemoReaderCreate();
  ASSERT_EQ(LoadFile(stale, u"a.tif"), 1);
  VemoReaderDestroy(stale);
  ReaderHandle successor = VemoReaderCreate();
  ASSERT_EQ(LoadFile(successor, u"b.tif"), 1);
  const int describes = component.record().describes;
  const size_t opens = component.record().openedPaths.size();
  int forgedCell = 0;
  const ReaderHandle refused[] = {stale, &forgedCell, reinterpret_cast<ReaderHandle>(~uintptr_t{0})};
  for (ReaderHandle h : refused) {
    EXPECT_EQ(IsFileLoaded(h), 0);
    EXPECT_EQ(GetWidth(h), 0);
    EXPECT_EQ(GetHeight(h), 0);
    EXPECT_EQ(GetBitmap(h, 0, 0, 8, 8, 0), nullptr);
    EXPECT_EQ(LoadFile(h, u"c.tif"), 0);
    VemoReaderDestroy(h);
  }
  EXPECT_EQ(component.record().describes, describes);
  EXPECT_EQ(component.record().openedPaths.size(), opens);
  EXPECT_EQ(IsFileLoaded(successor), 1);
  EXPECT_EQ(GetWidth(successor), 800);
  VemoReaderDestroy(successor);
  EXPECT_EQ(component.liveObjects(), 0);
}

TEST_F(ReaderTest, NullHandleIsRefusedEverywhere) {
  EXPECT_EQ(LoadFile(nullptr, u"a.tif"), 0);
  EXPECT_EQ(IsFileLoaded(nullptr), 0);
  EXPECT_EQ(GetWidth(nullptr), 0);
  EXPECT_EQ(GetHeight(nullptr), 0);
  VemoReaderDestroy(nullptr);
  EXPECT_EQ(component.record().creates, 0);
}

TEST_F(ReaderTest, LoadedHandleAsksTheComponentAtEveryQuery) {
  component.behaviour.description = MakeDescription(800, 500);
  ASSERT_EQ(Load("/images/a.tif"), 1);
  EXPECT_EQ(IsFileLoaded(handle), 1);
  EXPECT_EQ(GetWidth(handle), 800);
  EXPECT_EQ(GetWidth(handle), 800);
  EXPECT_EQ(GetHeight(handle), 500);
  const auto record = component.record();
  EXPECT_EQ(record.describes, 3);
  ASSERT_EQ(record.openedPaths.size(), 1u);
  EXPECT_EQ(record.openedPaths[0], "/images/a.tif");
  // The opener is released at once; only the source stays.
  EXPECT_EQ(component.liveObjects(), 1);
  VemoReaderDestroy(handle);
  handle = nullptr;
  EXPECT_EQ(component.liveObjects(), 0);
}

TEST_F(ReaderTest, PathsReachOpenInTheAnsiCodePage) {
  const std::string cases[] = {
      "",
      "plain/ascii.jp2",
      "/data/χάρτης/地図/🗺️.tif",  // Greek, CJK and an emoji outside the basic plane
      std::string(258, 'p') + "x",  // 259 units
      // 11 CJK characters take 33 bytes and the terminator one more: more than 2 bytes a unit.
      "\u5730\u56f3\u753b\u50cf\u6771\u4eac\u5927\u962a\u4eac\u90fd\u99c5",
  };
  for (const std::string& path : cases) EXPECT_EQ(Load(path), 1) << path;
  const auto record = component.record();
  ASSERT_EQ(record.openedPaths.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(record.openedPaths[i], cases[i]);
}

TEST_F(ReaderTest, NullPathReachesOpenAsNull) {
  component.behaviour.openResult = E_INVALIDARG;
  EXPECT_EQ(LoadFile(handle, nullptr), 0);
  const auto record = component.record();
  ASSERT_EQ(record.openedPaths.size(), 1u);
  EXPECT_FALSE(record.openedPaths[0].has_value());
}

// A path the ANSI code page cannot represent would reach Open with a stand-in character in its
// place: the name of another file, which exists here. It is refused before Open, and the handle
// keeps the image it had.
TEST_F(ReaderTest, PathsTheCodePageCannotRepresentAreNotOpened) {
  component.behaviour.openOnlyExistingFiles = true;
  const std::u16string dir = Utf16(::testing::TempDir());
  const std::u16string standIn = dir + u"a\uFFFD" u"b";  // what U+FFFD would name
  const std::string standInBytes = ::testing::TempDir() + "a\xEF\xBF\xBD" "b";
  FILE* file = std::fopen(standInBytes.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(LoadFile(handle, standIn.c_str()), 1);  // the file is there under its own name
  const std::u16string cases[] = {
      dir + u"a\xD800" u"b",  // a lone high surrogate
      dir + u"a\xDC00" u"b",  // a lone low surrogate
  };
  for (const std::u16string& path : cases) EXPECT_EQ(LoadFile(handle, path.c_str()), 0);
  std::remove(standInBytes.c_str());
  EXPECT_EQ(component.record().openedPaths.size(), 1u);
  EXPECT_EQ(IsFileLoaded(handle), 1);
  EXPECT_EQ(component.liveObjects(), 1);  // the openers were released
}

TEST(LoadFileTest, FailedOpensLeaveTheHandleEmpty) {
  struct Case {
    const char* name;
    HRESULT create;
    HRESULT open;
    bool givesSource;
    size_t opens;
  } cases[] = {
      {"opener cannot be created", REGDB_E_CLASSNOTREG, S_OK, true, 0},
      {"open fails", S_OK, E_FAIL, true, 1},
      {"open succeeds without a source", S_OK, S_OK, false, 1},
  };
  ComScope com;
  for (const Case& c : cases) {
    FakeComponent component;
    component.behaviour.createResult = c.create;
    component.behaviour.openResult = c.open;
    component.behaviour.openGivesSource = c.givesSource;
    ReaderHandle handle = VemoReaderCreate();
    EXPECT_EQ(LoadFile(handle, u"x.tif"), 0) << c.name;
    EXPECT_EQ(IsFileLoaded(handle), 0) << c.name;
    EXPECT_EQ(component.record().openedPaths.size(), c.opens) << c.name;
    EXPECT_EQ(component.liveObjects(), 0) << c.name;
    VemoReaderDestroy(handle);
  }
}

TEST_F(ReaderTest, ReloadingReleasesTheOldImageAndAFailedReloadKeepsIt) {
  component.behaviour.description = MakeDescription(100, 50);
  ASSERT_EQ(Load("first.tif"), 1);
  ASSERT_EQ(Load("second.tif"), 1);
  EXPECT_EQ(component.liveObjects(), 1);

  component.behaviour.openResult = E_FAIL;
  EXPECT_EQ(Load("missing.tif"), 0);
  EXPECT_EQ(IsFileLoaded(handle), 1);
  EXPECT_EQ(GetWidth(handle), 100);
  EXPECT_EQ(component.liveObjects(), 1);
}

TEST_F(ReaderTest, SizeOfAnImageTheComponentCannotDescribeIsZero) {
  ASSERT_EQ(Load("a.tif"), 1);
  component.behaviour.describeResult = E_FAIL;
  EXPECT_EQ(GetWidth(handle), 0);
  EXPECT_EQ(GetHeight(handle), 0);
}

TEST_F(ReaderTest, LoadFileOnAThreadWithoutComFails) {
  int result = -1;
  std::thread([&] { result = Load("a.tif"); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(component.record().creates, 0);
  EXPECT_EQ(IsFileLoaded(handle), 0);
}

TEST(DeleteBitmapObjectTest, DeletesEachGdiObjectOnce) {
  EXPECT_EQ(DeleteBitmapObject(nullptr), 0);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(DeleteBitmapObject(bitmap), 1);
  EXPECT_EQ(DeleteBitmapObject(bitmap), 0);
}

}  // namespace
