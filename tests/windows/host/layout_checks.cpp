// The records the component reads, laid out by this 32-bit compiler: every offset of the
// interface table, measured at run time.
#include "host_checks.h"

#include "check.h"
#include "render/decode_request.h"

#include <cstddef>
#include <iterator>

namespace {

struct Offset {
  const char* field;
  std::size_t actual;
  std::size_t expected;
};

void CheckOffsets(const Offset* offsets, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!CHECK_EQ(offsets[i].actual, offsets[i].expected)) std::printf("  field %s\n", offsets[i].field);
  }
}

}  // namespace

void CheckRecordLayout32() {
  CHECK_EQ(sizeof(void*), 4);
  const Offset request[] = {
      {"sceneRect", offsetof(DecodeRequest, sceneRect), 0},
      {"magnification", offsetof(DecodeRequest, magnification), 32},
      {"structSize", offsetof(DecodeRequest, structSize), 40},
      {"reserved44", offsetof(DecodeRequest, reserved44), 44},
      {"buffer", offsetof(DecodeRequest, buffer), 48},
      {"colourModel", offsetof(DecodeRequest, colourModel), 52},
      {"bandCount", offsetof(DecodeRequest, bandCount), 56},
      {"outputBands", offsetof(DecodeRequest, outputBands), 60},
      {"sampleType", offsetof(DecodeRequest, sampleType), 64},
      {"reserved68", offsetof(DecodeRequest, reserved68), 68},
      {"rowAlignment", offsetof(DecodeRequest, rowAlignment), 72},
      {"rowStride", offsetof(DecodeRequest, rowStride), 76},
      {"bandMap", offsetof(DecodeRequest, bandMap), 80},
      {"bitsPerSample", offsetof(DecodeRequest, bitsPerSample), 1104},
      {"reserved1108", offsetof(DecodeRequest, reserved1108), 1108},
      {"reserved1112", offsetof(DecodeRequest, reserved1112), 1112},
      {"sizeof", sizeof(DecodeRequest), 1120},
  };
  CheckOffsets(request, std::size(request));
  const Offset description[] = {
      {"flags", offsetof(ImageDescription, flags), 4},
      {"width", offsetof(ImageDescription, width), 8},
      {"height", offsetof(ImageDescription, height), 12},
      {"colourModel", offsetof(ImageDescription, colourModel), 16},
      {"bandCount", offsetof(ImageDescription, bandCount), 20},
      {"bitsPerSample", offsetof(ImageDescription, bitsPerSample), 24},
      {"reserved28", offsetof(ImageDescription, reserved28), 28},
      {"maxMagnification", offsetof(ImageDescription, maxMagnification), 32},
      {"minMagnification", offsetof(ImageDescription, minMagnification), 40},
      {"sizeof", sizeof(ImageDescription), 48},
  };
  CheckOffsets(description, std::size(description));
}
