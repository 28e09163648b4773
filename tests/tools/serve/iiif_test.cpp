// IIIF image requests: each region and size form, what is refused and why.
#include "iiif.h"

#include <gtest/gtest.h>

namespace vemo_serve {
namespace {

struct Case {
  const char* region;
  const char* size;
  const char* rotation;
  const char* quality;
  // Expected x, y, w, h, outW, outH; or a part of the refusal's reason.
  IiifImageRequest expected;
  const char* refusal;
};

TEST(IiifRequest, RegionsSizesAndRefusals) {
  const Size image{1000, 700};
  const TileFormat J = TileFormat::Jpeg, P = TileFormat::Png;
  const Case cases[] = {
      {"full", "max", "0", "default.jpg", {0, 0, 1000, 700, 1000, 700, J}, nullptr},
      {"square", "max", "0", "default.png", {150, 0, 700, 700, 700, 700, P}, nullptr},
      {"0,0,256,256", "128,", "0", "default.jpg", {0, 0, 256, 256, 128, 128, J}, nullptr},
      {"768,512,256,256", "116,", "0", "default.jpg", {768, 512, 232, 188, 116, 94, J}, nullptr},  // clipped
      {"full", ",350", "0", "default.jpg", {0, 0, 1000, 700, 500, 350, J}, nullptr},
      {"full", "!100,100", "0", "default.jpg", {0, 0, 1000, 700, 100, 70, J}, nullptr},
      {"full", "500,350", "0", "default.jpg", {0, 0, 1000, 700, 500, 350, J}, nullptr},
      {"full", "300,350", "0", "default.jpg", {0, 0, 1000, 700, 300, 350, J}, nullptr},
      {"full", "1001,", "0", "default.jpg", {}, "no upscaling"},
      {"full", "^1001,", "0", "default.jpg", {}, "upscaling"},
      {"full", "pct:50", "0", "default.jpg", {}, "percentage"},
      {"full", "max", "90", "default.jpg", {}, "rotation"},
      {"full", "max", "0", "gray.jpg", {}, "quality"},
      {"full", "max", "0", "default.tif", {}, "format"},
      {"1000,0,10,10", "max", "0", "default.jpg", {}, "outside"},
      {"0,0,0,10", "max", "0", "default.jpg", {}, "above zero"},
      {"-1,0,10,10", "max", "0", "default.jpg", {}, "whole pixels"},
      {"0,0,10", "max", "0", "default.jpg", {}, "x,y,w,h"},
      {"0,0,1e3,10", "max", "0", "default.jpg", {}, "x,y,w,h"},
      {"0,0,9999999999,10", "max", "0", "default.jpg", {}, "x,y,w,h"},
      {"full", ",", "0", "default.jpg", {}, "size must be"},
      {"full", "!100,", "0", "default.jpg", {}, "size must be"},
      {"full", "0,", "0", "default.jpg", {}, "no pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.region) + "/" + c.size + "/" + c.rotation + "/" + c.quality);
    const auto result = ParseIiifRequest(c.region, c.size, c.rotation, c.quality, image);
    if (c.refusal != nullptr) {
      ASSERT_TRUE(std::holds_alternative<IiifError>(result));
      EXPECT_NE(std::get<IiifError>(result).reason.find(c.refusal), std::string::npos) << std::get<IiifError>(result).reason;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<IiifImageRequest>(result)) << std::get<IiifError>(result).reason;
    const IiifImageRequest r = std::get<IiifImageRequest>(result);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
    EXPECT_EQ(r.outWidth, c.expected.outWidth);
    EXPECT_EQ(r.outHeight, c.expected.outHeight);
    EXPECT_EQ(r.format, c.expected.format);
  }
}

TEST(IiifRequest, MaxStaysWithinTheMaximumArea) {
  const auto result = ParseIiifRequest("full", "max", "0", "default.jpg", {100000, 50000});
  ASSERT_TRUE(std::holds_alternative<IiifImageRequest>(result));
  const IiifImageRequest r = std::get<IiifImageRequest>(result);
  EXPECT_LE(int64_t{r.outWidth} * r.outHeight, kIiifMaxArea);
  EXPECT_NEAR(static_cast<double>(r.outWidth) / r.outHeight, 2.0, 0.01);
  const auto tooLarge = ParseIiifRequest("full", "5000,2500", "0", "default.jpg", {100000, 50000});
  EXPECT_TRUE(std::holds_alternative<IiifError>(tooLarge));
}

}  // namespace
}  // namespace vemo_serve
