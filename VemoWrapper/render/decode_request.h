// The decode request record handed to IImageSource::Decode, and the routines that manage it.
#pragma once

#include "component/image_component.h"
#include "view/view_types.h"

#include <cstddef>
#include <cstdint>

// 1120 bytes. On a 32-bit target the offsets are those of the interface table; on a 64-bit one
// the buffer pointer takes 8 bytes and every field after it sits 4 bytes further on.
struct DecodeRequest {
  ViewRect sceneRect;       // x, y: near corner; rounded width/height: pixels per row / rows
  double magnification;
  int32_t structSize;       // always 1120
  int32_t reserved44;
  void* buffer;             // the pixel buffer, or null
  int32_t colourModel;
  int32_t bandCount;
  int32_t outputBands;      // the stride is computed from this one
  int32_t sampleType;       // SampleType* below
  int32_t reserved68;
  int32_t rowAlignment;
  int32_t rowStride;
  int32_t bandMap[256];     // output band i takes image band bandMap[i]
  int32_t bitsPerSample;
  int32_t reserved1108;     // set to 1 by preparation
  uint8_t reserved1112;     // set to 0 by preparation
  uint8_t tail[11 - sizeof(void*)];  // written only by clearing
};

inline constexpr int32_t kDecodeRequestSize = 1120;

// Sample type codes of a request: what one output sample is.
enum : int32_t {
  SampleTypeUInt8 = 0,
  SampleTypeUInt8Alias = 1,  // read as 0
  SampleTypeUInt16 = 2,
  SampleTypeInt16 = 3,
  SampleTypeFloat32 = 10,
};
inline constexpr std::size_t kPointerShift = sizeof(void*) - 4;

static_assert(sizeof(DecodeRequest) == kDecodeRequestSize);
static_assert(offsetof(DecodeRequest, sceneRect) == 0);
static_assert(offsetof(DecodeRequest, magnification) == 32);
static_assert(offsetof(DecodeRequest, structSize) == 40);
static_assert(offsetof(DecodeRequest, reserved44) == 44);
static_assert(offsetof(DecodeRequest, buffer) == 48);
static_assert(offsetof(DecodeRequest, colourModel) == 52 + kPointerShift);
static_assert(offsetof(DecodeRequest, bandCount) == 56 + kPointerShift);
static_assert(offsetof(DecodeRequest, outputBands) == 60 + kPointerShift);
static_assert(offsetof(DecodeRequest, sampleType) == 64 + kPointerShift);
static_assert(offsetof(DecodeRequest, reserved68) == 68 + kPointerShift);
static_assert(offsetof(DecodeRequest, rowAlignment) == 72 + kPointerShift);
static_assert(offsetof(DecodeRequest, rowStride) == 76 + kPointerShift);
static_assert(offsetof(DecodeRequest, bandMap) == 80 + kPointerShift);
static_assert(offsetof(DecodeRequest, bitsPerSample) == 1104 + kPointerShift);
static_assert(offsetof(DecodeRequest, reserved1108) == 1108 + kPointerShift);
static_assert(offsetof(DecodeRequest, reserved1112) == 1112 + kPointerShift);

// Sets every byte to zero, then structSize to 1120.
void ClearDecodeRequest(DecodeRequest* request);
// 1 for 0 and 1, 2 for 2 and 3, 4 for 10, otherwise 0. Inline: the component uses it too.
inline int32_t BytesPerSample(int32_t sampleType) {
  switch (sampleType) {
    case SampleTypeUInt8:
    case SampleTypeUInt8Alias: return 1;
    case SampleTypeUInt16:
    case SampleTypeInt16: return 2;
    case SampleTypeFloat32: return 4;
    default: return 0;
  }
}
// Fills every field but sceneRect, magnification and structSize, for display (8-bit BGR or grey,
// rows on 4 bytes) or native output.
void PrepareDecodeRequest(DecodeRequest* request, const ImageDescription& description, bool display);
// Sets rowStride from the rounded scene width, rounded up to rowAlignment (no padding for an
// alignment of 0); 0 for an empty scene, or for one whose row does not fit in 32 bits.
void ComputeRowStride(DecodeRequest* request);
// Allocates rows x rowStride bytes from the heap. Returns 0 and changes nothing when a buffer is
// present; otherwise the size asked for, with buffer null when it could not be had. When the
// scene's row or the size does not fit in 32 bits the result is 2147483647 and buffer stays
// null; a negative size is returned as it is, also with no buffer. So a non-zero result with a
// null buffer always means failure.
int32_t AllocateDecodeBuffer(DecodeRequest* request);
void ReleaseDecodeBuffer(DecodeRequest* request);
