// The decode request record: clearing, preparation, row stride and pixel buffer.
#include "render/decode_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kTooLarge = std::numeric_limits<int32_t>::max();

// A request full of garbage, so a field that preparation forgets shows.
DecodeRequest DirtyRequest() {
  DecodeRequest request;
  std::memset(&request, 0xAB, sizeof(request));
  return request;
}

ImageDescription Description(int32_t colourModel, int32_t bandCount, int32_t bitsPerSample) {
  ImageDescription d{};
  d.colourModel = colourModel;
  d.bandCount = bandCount;
  d.bitsPerSample = bitsPerSample;
  return d;
}

// A prepared display request (three 8-bit bands, rows on 4 bytes) with the given scene size.
DecodeRequest DisplayRequest(double width, double height) {
  DecodeRequest request;
  ClearDecodeRequest(&request);
  PrepareDecodeRequest(&request, Description(ColourModelRgb, 3, 8), true);
  request.sceneRect = {0, 0, width, height};
  return request;
}

TEST(DecodeRequest, ClearZeroesAllButTheSize) {
  DecodeRequest request = DirtyRequest();
  ClearDecodeRequest(&request);
  EXPECT_EQ(request.structSize, 1120);
  request.structSize = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  for (std::size_t i = 0; i < sizeof(request); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(DecodeRequest, BytesPerSample) {
  const int32_t types[] = {0, 1, 2, 3, 4, 10, 11, -1};
  const int32_t bytes[] = {1, 1, 2, 2, 0, 4, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(BytesPerSample(types[i]), bytes[i]) << types[i];
}

// Fields that preparation sets the same way for every description.
void ExpectPreparedCommon(const DecodeRequest& q, const DecodeRequest& before) {
  EXPECT_EQ(q.reserved1108, 1);
  EXPECT_EQ(q.reserved68, 0);
  EXPECT_EQ(q.reserved44, 0);
  EXPECT_EQ(q.reserved1112, 0);
  EXPECT_EQ(q.rowStride, 0);
  EXPECT_EQ(q.buffer, nullptr);
  EXPECT_EQ(q.outputBands, q.bandCount);
  for (int i = 3; i < 256; ++i) ASSERT_EQ(q.bandMap[i], i);
  // Scene, magnification, size and the tail are not preparation's.
  EXPECT_EQ(std::memcmp(&q, &before, offsetof(DecodeRequest, reserved44)), 0);
  EXPECT_EQ(std::memcmp(q.tail, before.tail, sizeof(q.tail)), 0);
}

TEST(DecodeRequest, PrepareForDisplay) {
  struct Case {
    int32_t model;
    int32_t bands;
    int32_t colourModel;
    int32_t bandCount;
    int32_t map[3];
  };
  const Case cases[] = {{0, 3, 0, 3, {2, 1, 0}},     {3, 1, 3, 1, {0, 1, 2}},     {3000, 2, 3, 1, {0, 1, 2}},
                        {3000, 5, 0, 3, {2, 1, 0}},  {3000, -1, 0, 3, {2, 1, 0}}, {11, 4, 0, 3, {2, 1, 0}},
                        {-7, 0, 0, 3, {2, 1, 0}}};
  for (const Case& c : cases) {
    DecodeRequest q = DirtyRequest();
    const DecodeRequest before = q;
    PrepareDecodeRequest(&q, Description(c.model, c.bands, 16), true);
    EXPECT_EQ(q.colourModel, c.colourModel) << c.model << "/" << c.bands;
    EXPECT_EQ(q.bandCount, c.bandCount) << c.model << "/" << c.bands;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.bandMap[i], c.map[i]) << c.model << "/" << c.bands;
    EXPECT_EQ(q.sampleType, 0);
    EXPECT_EQ(q.bitsPerSample, 8);
    EXPECT_EQ(q.rowAlignment, 4);
    ExpectPreparedCommon(q, before);
  }
}

TEST(DecodeRequest, PrepareNative) {
  struct Case {
    int32_t model;
    int32_t bits;
    int32_t bandCount;  // 77: left as it was
    int32_t sampleType;
  };
  const Case cases[] = {{0, 8, 3, 0},     {2, 8, 4, 0},      {3, 16, 1, 2},    {4, 8, 4, 0},
                        {10, 9, 3, 2},    {11, 8, 4, 0},     {3000, 16, 5, 2}, {1, 8, 77, 0},
                        {5, 8, 77, 0},    {2999, 8, 77, 0},  {3001, 8, 77, 0}, {-1, -1, 77, 2}};
  for (const Case& c : cases) {
    DecodeRequest q = DirtyRequest();
    q.bandCount = 77;
    const DecodeRequest before = q;
    PrepareDecodeRequest(&q, Description(c.model, 5, c.bits), false);
    EXPECT_EQ(q.colourModel, c.model);
    EXPECT_EQ(q.bandCount, c.bandCount) << c.model;
    EXPECT_EQ(q.sampleType, c.sampleType) << c.model;
    EXPECT_EQ(q.bitsPerSample, c.bits);
    EXPECT_EQ(q.rowAlignment, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.bandMap[i], i);
    ExpectPreparedCommon(q, before);
  }
}

TEST(DecodeRequest, RowStride) {
  struct Case {
    double width;
    double height;
    int32_t stride;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{260, 256, 780}, {257.4, 1, 772},   {2.5, 1, 12},         {2.4999, 1, 8},
                        {0, 5, 0},       {5, -1, 0},        {nan, 5, 0},          {-3, -2, -8},
                        // Rows that do not fit in 32 bits, before or after alignment, get none.
                        {inf, 1, 0},     {1e9, 1, 0},       {715827882, 1, 0},    {715827881, 1, 2147483644}};
  for (const Case& c : cases) {
    DecodeRequest q = DisplayRequest(c.width, c.height);
    ComputeRowStride(&q);
    EXPECT_EQ(q.rowStride, c.stride) << c.width << " x " << c.height;
  }
}

TEST(DecodeRequest, RowStrideOfNativeAndUnalignedRequests) {
  DecodeRequest q;
  ClearDecodeRequest(&q);
  PrepareDecodeRequest(&q, Description(ColourModelBands, 5, 16), false);
  q.sceneRect = {0, 0, 3, 1};
  ComputeRowStride(&q);
  EXPECT_EQ(q.rowStride, 30);
  // A cleared request has no alignment: no padding instead of a division by zero.
  q.rowAlignment = 0;
  q.sceneRect.width = 3.2;
  ComputeRowStride(&q);
  EXPECT_EQ(q.rowStride, 30);
}

TEST(DecodeRequest, AllocateAndRelease) {
  DecodeRequest q = DisplayRequest(260, 256);
  ComputeRowStride(&q);
  ASSERT_EQ(AllocateDecodeBuffer(&q), 256 * 780);
  ASSERT_NE(q.buffer, nullptr);
  std::memset(q.buffer, 0x11, 256 * 780);  // the sanitiser checks the whole block is there
  void* const buffer = q.buffer;
  EXPECT_EQ(AllocateDecodeBuffer(&q), 0);
  EXPECT_EQ(q.buffer, buffer);
  ReleaseDecodeBuffer(&q);
  EXPECT_EQ(q.buffer, nullptr);
  ReleaseDecodeBuffer(&q);
  EXPECT_EQ(q.buffer, nullptr);
}

TEST(DecodeRequest, AllocationThatCannotBeMadeLeavesNoBuffer) {
  struct Case {
    double width;
    double height;
    int32_t size;
  };
  const Case cases[] = {{0, 256, 0},
                        {-3, -2, 16},
                        {1e9, 0, 0},
                        // The row or the whole block does not fit in 32 bits.
                        {1e9, 1, kTooLarge},
                        {40000, 40000, kTooLarge}};
  for (const Case& c : cases) {
    DecodeRequest q = DisplayRequest(c.width, c.height);
    ComputeRowStride(&q);
    EXPECT_EQ(AllocateDecodeBuffer(&q), c.size) << c.width << " x " << c.height;
    if (c.size == kTooLarge) {
      EXPECT_EQ(q.buffer, nullptr);
    }
    ReleaseDecodeBuffer(&q);
  }
  // A negative size, from a stride set by hand, gets no block either.
  DecodeRequest q = DisplayRequest(1, 3);
  q.rowStride = -4;
  EXPECT_EQ(AllocateDecodeBuffer(&q), -12);
  EXPECT_EQ(q.buffer, nullptr);
}

}  // namespace
