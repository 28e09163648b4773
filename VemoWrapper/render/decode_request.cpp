// The decode request's routines: clearing, preparation for display or native output, the row
// stride and the pixel buffer.
#include "render/decode_request.h"

#include "numeric.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kSizeTooLarge = std::numeric_limits<int32_t>::max();

// Bands of native output per colour model; a model this table does not know leaves the band
// count as it was.
void NativeBandCount(const ImageDescription& description, int32_t* bands) {
  switch (description.colourModel) {
    case 0: *bands = 3; break;
    case 2: *bands = 4; break;
    case 3: *bands = 1; break;
    case 4: *bands = 4; break;
    case 10: *bands = 3; break;
    case 11: *bands = 4; break;
    case ColourModelBands: *bands = description.bandCount; break;
    default: break;
  }
}

// The row stride of the request's scene, or false when it does not fit in 32 bits. The products
// are taken exactly (a 32-bit product could wrap into a small positive stride, and a decode would
// then write past the buffer). A row alignment of 0, as in a cleared request, adds no padding
// instead of dividing by zero.
bool SceneRowStride(const DecodeRequest& request, int32_t* stride) {
  const ViewRect& scene = request.sceneRect;
  if (!(scene.width * scene.height > 0)) {
    *stride = 0;
    return true;
  }
  const int64_t pixelBands = int64_t{RoundToInt32(scene.width)} * request.outputBands;
  int32_t rowBytes;
  if (__builtin_mul_overflow(pixelBands, BytesPerSample(request.sampleType), &rowBytes)) return false;
  const auto alignment = static_cast<uint32_t>(request.rowAlignment);
  const uint32_t remainder = alignment == 0 ? 0 : static_cast<uint32_t>(rowBytes) % alignment;
  const int64_t aligned = remainder > 0 ? int64_t{rowBytes} + request.rowAlignment - remainder : rowBytes;
  if (aligned < std::numeric_limits<int32_t>::min() || aligned > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *stride = static_cast<int32_t>(aligned);
  return true;
}

}  // namespace

void ClearDecodeRequest(DecodeRequest* request) {
  std::memset(request, 0, sizeof(DecodeRequest));
  request->structSize = kDecodeRequestSize;
}

void PrepareDecodeRequest(DecodeRequest* request, const ImageDescription& description, bool display) {
  request->reserved1108 = 1;
  if (display) {
    const bool grey = description.colourModel == ColourModelGrey ||
                      (description.colourModel == ColourModelBands &&
                       static_cast<uint32_t>(description.bandCount) < 3);
    request->colourModel = grey ? ColourModelGrey : ColourModelRgb;
    request->bandCount = grey ? 1 : 3;
  } else {
    request->colourModel = description.colourModel;
    NativeBandCount(description, &request->bandCount);
  }
  request->outputBands = request->bandCount;
  request->reserved68 = 0;
  request->bitsPerSample = display ? 8 : description.bitsPerSample;
  request->sampleType =
      !display && static_cast<uint32_t>(description.bitsPerSample) > 8 ? SampleTypeUInt16 : SampleTypeUInt8;
  request->rowAlignment = display ? 4 : 1;
  for (int32_t i = 0; i < 256; ++i) request->bandMap[i] = i;
  if (display && request->colourModel == ColourModelRgb) {
    // A Windows DIB pixel is blue, green, red.
    request->bandMap[0] = 2;
    request->bandMap[1] = 1;
    request->bandMap[2] = 0;
  } else if (display && request->colourModel == ColourModelGrey) {
    request->bandMap[0] = 0;
  }
  request->rowStride = 0;
  request->reserved44 = 0;
  request->buffer = nullptr;  // an earlier buffer is the caller's to release
  request->reserved1112 = 0;
}

void ComputeRowStride(DecodeRequest* request) {
  int32_t stride;
  request->rowStride = SceneRowStride(*request, &stride) ? stride : 0;
}

int32_t AllocateDecodeBuffer(DecodeRequest* request) {
  if (request->buffer != nullptr) return 0;
  // A scene whose row does not fit has a stride of 0 and must not get a block of 0 bytes.
  int32_t stride;
  if (!SceneRowStride(*request, &stride)) return kSizeTooLarge;
  int32_t size;
  if (__builtin_mul_overflow(RoundToInt32(request->sceneRect.height), request->rowStride, &size)) {
    return kSizeTooLarge;
  }
  // A negative size (only from a stride set by hand) gets no block rather than a wrapped one.
  if (size >= 0) request->buffer = std::malloc(static_cast<std::size_t>(size));
  return size;
}

void ReleaseDecodeBuffer(DecodeRequest* request) {
  std::free(request->buffer);
  request->buffer = nullptr;
}
