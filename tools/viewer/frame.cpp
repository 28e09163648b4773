#include "frame.h"

#include "host.h"

#include <climits>
#include <cstring>
#include <new>

namespace vemo_viewer {

namespace {

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

void Clear(const ViewState& view, uint8_t* pixels, int pitch) {
  for (int r = 0; r < view.windowHeight; ++r) std::memset(pixels + int64_t{r} * pitch, 0, view.windowWidth * 3);
}

}  // namespace

bool DrawFrame(ReaderHandle reader, const ViewState& view, uint8_t* pixels, int pitch) {
  const FrameRequest q = RequestFor(view);
  if (!FitsInt(q.x) || !FitsInt(q.y) || !FitsInt(q.width) || !FitsInt(q.height)) {
    Clear(view, pixels, pitch);
    return false;
  }
  const vemo_host::Bitmap bitmap(GetBitmap(reader, static_cast<int>(q.x), static_cast<int>(q.y),
                                           static_cast<int>(q.width), static_cast<int>(q.height), q.level));
  // The request covers the window from the offset on; anything less is a fault of the library.
  if (!bitmap.valid() || bitmap.width() < view.windowWidth - q.offsetX ||
      bitmap.height() < view.windowHeight - q.offsetY) {
    Clear(view, pixels, pitch);
    return false;
  }
  for (int r = 0; r < view.windowHeight; ++r) {
    std::memcpy(pixels + int64_t{r} * pitch, bitmap.Row(r - q.offsetY) - q.offsetX * 3, view.windowWidth * 3);
  }
  return true;
}

Frame RenderFrame(ReaderHandle reader, const ViewState& view) {
  const vemo_host::ComSession com;
  Frame frame{view, {}, false};
  if (!com.ok()) return frame;
  try {
    frame.pixels.resize(static_cast<size_t>(view.windowWidth) * 3 * static_cast<size_t>(view.windowHeight));
  } catch (const std::bad_alloc&) {
    return frame;
  }
  frame.drawn = DrawFrame(reader, view, frame.pixels.data(), view.windowWidth * 3);
  return frame;
}

}  // namespace vemo_viewer
