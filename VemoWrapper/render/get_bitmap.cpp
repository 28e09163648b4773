// GetBitmap: a rectangle of the open image at a zoom level, as a new 24-bit bottom-up DIB section.
#include "VemoWrapper.h"

#include "exports/reader_handle.h"
#include "numeric.h"
#include "render/decode_request.h"
#include "render/dib_copy.h"
#include "render/trace.h"
#include "view/image_view.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Level k <= 0 stands for 2^k, level k >= 1 for 2^(k-1): levels 0 and 1 are both full size.
double LevelMagnification(int level) { return level <= 0 ? std::pow(2.0, level) : std::pow(2.0, level - 1); }

// Sizes of the bitmap for one call, or false when they do not fit the 32-bit range.
struct BitmapSize {
  int32_t scaledWidth;
  int32_t scaledHeight;
  int32_t bitmapWidth;  // the next multiple of 4 strictly above scaledWidth
};

bool ComputeBitmapSize(int width, int height, double magnification, BitmapSize* size) {
  // A negative size asks for no picture: null, and nothing reaches the component.
  if (width < 0 || height < 0) return false;
  const double scaledWidth = width * magnification;
  const double scaledHeight = height * magnification;
  if (!FitsInt32(scaledWidth) || !FitsInt32(scaledHeight)) return false;
  size->scaledWidth = TruncateToInt32(scaledWidth);
  size->scaledHeight = TruncateToInt32(scaledHeight);
  const int64_t bitmapWidth = int64_t{size->scaledWidth} - size->scaledWidth % 4 + 4;
  // The width and the DIB's bytes must be countable in 32 bits, like every GDI size.
  int32_t bytes;
  if (bitmapWidth > std::numeric_limits<int32_t>::max() ||
      __builtin_mul_overflow(bitmapWidth * 3, size->scaledHeight, &bytes)) {
    return false;
  }
  size->bitmapWidth = static_cast<int32_t>(bitmapWidth);
  return true;
}

// The bitmap's section. Where the platform layer is this project's own, a section whose every
// byte the copy is about to write skips the zeroing pass over a reused block.
HBITMAP NewSection(const BITMAPINFO& info, void** bits, bool overwritten) {
#ifndef _WIN32
  if (overwritten) return PosixwinCreateDIBSectionForOverwrite(&info, DIB_RGB_COLORS, bits);
#else
  (void)overwritten;
#endif
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

int32_t AlignUp(int32_t value, int32_t alignment) {
  if (alignment <= 0) return value;
  const int32_t r = value % alignment;
  return r > 0 ? alignment + value - r : value;
}

}  // namespace

extern "C" VEMO_EXPORT HBITMAP WINAPI GetBitmap(ReaderHandle handle, int x, int y, int width, int height,
                                                int level) {
  WriteTrace("Log.txt", "EnterGetBitmap");
  // A reference of this call's own: the image stays whole until the call ends, whatever another
  // thread loads into the handle or destroys meanwhile.
  const ImageRef image = ReaderImage(handle);
  IImageSource* source = image.get();
  if (source == nullptr) return nullptr;

  ImageView view;
  ImageDescription description{};
  if (FAILED(source->GetDescription(&description))) return nullptr;
  view.SetImage(description);

  const double magnification = LevelMagnification(level);
  BitmapSize size;
  if (!ComputeBitmapSize(width, height, magnification, &size)) return nullptr;

  DecodeRequest request;
  ClearDecodeRequest(&request);
  PrepareDecodeRequest(&request, description, true);
  view.SetMagnification(magnification, SpaceNormalized, 0.5);
  view.SetRegion(ViewRect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(size.bitmapWidth),
                          static_cast<double>(size.scaledHeight)},
                 SpaceNormalized);
  view.GetScene(&request, SpaceNormalized, false);
  ComputeRowStride(&request);
  const int32_t bufferSize = AllocateDecodeBuffer(&request);
  if (bufferSize != 0 && request.buffer == nullptr) return nullptr;

  // The component may write to the request it is handed; the copy and the release go by the
  // buffer as it was allocated, so that no answer can make them read or free the wrong memory.
  const DecodeRequest allocated = request;
  const HRESULT decoded = source->Decode(&request, 2, 0);
  request.buffer = allocated.buffer;
  if (FAILED(decoded)) {
    ReleaseDecodeBuffer(&request);
    return nullptr;
  }

  const int32_t dibWidth = AlignUp(size.bitmapWidth, allocated.rowAlignment);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = dibWidth;
  info.bmiHeader.biHeight = size.scaledHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = NewSection(info, &bits, CopyFillsDib(allocated, dibWidth, size.scaledHeight));
  if (bitmap != nullptr) {
    CopyDecodedRows(allocated, DibTarget{static_cast<uint8_t*>(bits), dibWidth, size.scaledHeight});
  }

  if (request.buffer != nullptr) {
    ReleaseDecodeBuffer(&request);
    WriteTrace("Log.txt", "--ClearGetBitmap--");
    ClearDecodeRequest(&request);
  }
  WriteTrace("Log.txt", "LeaveGetBitmap\n");
  return bitmap;
}
