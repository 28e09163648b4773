// Requests that the component refuses leave the buffer untouched; empty scenes succeed and
// write nothing.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vemo::test {
namespace {

class RequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    WriteImage({"rgb.tif", "GTiff", 64, 48, 3, GDT_Byte, {}, {}}, dir_->File("rgb.tif"));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    source_.p = OpenImage(dir_->File("rgb.tif").c_str());
    ASSERT_NE(source_.p, nullptr);
  }
  static TempDir* dir_;
  Ref<IImageSource> source_;
};
TempDir* RequestTest::dir_ = nullptr;

struct Refusal {
  const char* what;
  std::function<void(DecodeRequest&)> spoil;
  HRESULT expected;
};

TEST_F(RequestTest, RefusedRequestsWriteNothing) {
  const Refusal cases[] = {
      {"struct size", [](DecodeRequest& q) { q.structSize = 1116; }, E_INVALIDARG},
      {"null buffer", [](DecodeRequest& q) { q.buffer = nullptr; }, E_POINTER},
      {"short stride", [](DecodeRequest& q) { q.rowStride = 10 * 3 - 1; }, E_INVALIDARG},
      {"zero stride", [](DecodeRequest& q) { q.rowStride = 0; }, E_INVALIDARG},
      {"no output bands", [](DecodeRequest& q) { q.outputBands = 0; }, E_INVALIDARG},
      {"too many output bands", [](DecodeRequest& q) { q.outputBands = 257; }, E_INVALIDARG},
      {"band map below 0", [](DecodeRequest& q) { q.bandMap[1] = -1; }, E_INVALIDARG},
      {"band map past the bands", [](DecodeRequest& q) { q.bandMap[2] = 3; }, E_INVALIDARG},
      {"sample type", [](DecodeRequest& q) { q.sampleType = 4; }, E_INVALIDARG},
      {"magnification 0", [](DecodeRequest& q) { q.magnification = 0; }, E_INVALIDARG},
      {"negative magnification", [](DecodeRequest& q) { q.magnification = -1; }, E_INVALIDARG},
      {"NaN corner", [](DecodeRequest& q) { q.sceneRect.x = std::nan(""); }, E_INVALIDARG},
      {"infinite height", [](DecodeRequest& q) { q.sceneRect.height = INFINITY; }, E_INVALIDARG},
  };
  for (const Refusal& c : cases) {
    TestRequest t(2, 3, 10, 6, 1.0, {2, 1, 0});
    c.spoil(t.q);
    EXPECT_EQ(source_->Decode(&t.q, 2, 0), c.expected) << c.what;
    EXPECT_TRUE(t.BufferUntouched()) << c.what;
  }
  TestRequest t(2, 3, 10, 6, 1.0, {2, 1, 0});
  EXPECT_EQ(source_->Decode(&t.q, 1, 0), E_INVALIDARG);
  EXPECT_EQ(source_->Decode(nullptr, 2, 0), E_POINTER);
  EXPECT_TRUE(t.BufferUntouched());
}

TEST_F(RequestTest, EmptyScenesSucceedWithoutWriting) {
  for (const auto& [width, height] : {std::pair{0.4, 6.0}, std::pair{10.0, -3.0}, std::pair{-0.5, -0.5}}) {
    TestRequest t(2, 3, 10, 6, 1.0, {2, 1, 0});
    t.q.sceneRect.width = width;
    t.q.sceneRect.height = height;
    EXPECT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
    EXPECT_TRUE(t.BufferUntouched());
    t.q.buffer = nullptr;  // an empty scene needs no buffer
    EXPECT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
  }
}

// A scene far beyond the image is all background; the padding that ends each row is left alone.
TEST_F(RequestTest, SceneOutsideTheImageIsBackground) {
  TestRequest t(1e12, -5e9, 9, 4, 0.001, {2, 1, 0});
  ASSERT_EQ(source_->Decode(&t.q, 2, 0), S_OK);
  ASSERT_TRUE(t.GuardsIntact());
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = t.Buffer() + r * t.q.rowStride;
    for (int i = 0; i < 27; ++i) ASSERT_EQ(row[i], 0);
    EXPECT_EQ(row[27], TestRequest::kFill);
  }
}

}  // namespace
}  // namespace vemo::test
