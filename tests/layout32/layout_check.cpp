// The records the component reads, checked as a 32-bit program: every offset of the decode
// request and of the image description, at compile time (through the headers) and again at run
// time. Built and run by scripts/check_layout32.sh.
#include "component/image_component.h"
#include "render/decode_request.h"

#include <cstddef>
#include <cstdio>

static_assert(sizeof(void*) == 4, "build this check with -m32");

namespace {

struct Offset {
  const char* name;
  std::size_t actual;
  std::size_t expected;
};

#define VEMO_OFFSET(record, field, at) Offset{#record "." #field, offsetof(record, field), at}

const Offset kOffsets[] = {
    VEMO_OFFSET(DecodeRequest, sceneRect, 0),
    VEMO_OFFSET(DecodeRequest, sceneRect.x, 0),
    VEMO_OFFSET(DecodeRequest, sceneRect.y, 8),
    VEMO_OFFSET(DecodeRequest, sceneRect.width, 16),
    VEMO_OFFSET(DecodeRequest, sceneRect.height, 24),
    VEMO_OFFSET(DecodeRequest, magnification, 32),
    VEMO_OFFSET(DecodeRequest, structSize, 40),
    VEMO_OFFSET(DecodeRequest, reserved44, 44),
    VEMO_OFFSET(DecodeRequest, buffer, 48),
    VEMO_OFFSET(DecodeRequest, colourModel, 52),
    VEMO_OFFSET(DecodeRequest, bandCount, 56),
    VEMO_OFFSET(DecodeRequest, outputBands, 60),
    VEMO_OFFSET(DecodeRequest, sampleType, 64),
    VEMO_OFFSET(DecodeRequest, reserved68, 68),
    VEMO_OFFSET(DecodeRequest, rowAlignment, 72),
    VEMO_OFFSET(DecodeRequest, rowStride, 76),
    VEMO_OFFSET(DecodeRequest, bandMap, 80),
    VEMO_OFFSET(DecodeRequest, bandMap[255], 1100),
    VEMO_OFFSET(DecodeRequest, bitsPerSample, 1104),
    VEMO_OFFSET(DecodeRequest, reserved1108, 1108),
    VEMO_OFFSET(DecodeRequest, reserved1112, 1112),
    VEMO_OFFSET(DecodeRequest, tail, 1113),
    Offset{"sizeof DecodeRequest", sizeof(DecodeRequest), 1120},
    Offset{"sizeof DecodeRequest.tail", sizeof(DecodeRequest::tail), 7},
    VEMO_OFFSET(ImageDescription, reserved0, 0),
    VEMO_OFFSET(ImageDescription, flags, 4),
    VEMO_OFFSET(ImageDescription, width, 8),
    VEMO_OFFSET(ImageDescription, height, 12),
    VEMO_OFFSET(ImageDescription, colourModel, 16),
    VEMO_OFFSET(ImageDescription, bandCount, 20),
    VEMO_OFFSET(ImageDescription, bitsPerSample, 24),
    VEMO_OFFSET(ImageDescription, reserved28, 28),
    VEMO_OFFSET(ImageDescription, maxMagnification, 32),
    VEMO_OFFSET(ImageDescription, minMagnification, 40),
    Offset{"sizeof ImageDescription", sizeof(ImageDescription), 48},
};

}  // namespace

int main() {
  int passed = 0;
  int failed = 0;
  for (const Offset& o : kOffsets) {
    if (o.actual == o.expected) {
      ++passed;
    } else {
      ++failed;
      std::printf("%s: %zu, want %zu\n", o.name, o.actual, o.expected);
    }
  }
  std::printf("layout32: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
