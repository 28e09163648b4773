// The reader handle's life cycle and LoadFile, seen through the exports and a recording component.
#include "VemoWrapper.h"
#include "fake_component.h"

#include <gtest/gtest.h>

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
  };
  for (const std::string& path : cases) EXPECT_EQ(Load(path), 1) << path;
  const auto record = component.record();
  ASSERT_EQ(record.openedPaths.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(record.openedPaths[i], cases[i]);
}

TEST_F(ReaderTest, NullAndUnconvertiblePathsReachOpenAsNull) {
  component.behaviour.openResult = E_INVALIDARG;
  EXPECT_EQ(LoadFile(handle, nullptr), 0);
  const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
  // The ANSI code page takes a lone surrogate as U+FFFD, so this one still converts.
  EXPECT_EQ(LoadFile(handle, loneSurrogate), 0);
  const auto record = component.record();
  ASSERT_EQ(record.openedPaths.size(), 2u);
  EXPECT_FALSE(record.openedPaths[0].has_value());
  EXPECT_EQ(record.openedPaths[1], "a\xEF\xBF\xBD" "b");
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
