// One frame of the viewer: the view's bitmap from GetBitmap, cut to the window.
#pragma once

#include "frame_worker.h"
#include "view_state.h"

#include <VemoWrapper.h>

#include <cstdint>

namespace vemo_viewer {

// Writes the window's view as rows of B, G, R bytes, top row first, `pitch` bytes apart. False,
// with the frame black, when the library gives no bitmap for it.
bool DrawFrame(ReaderHandle reader, const ViewState& view, uint8_t* pixels, int pitch);

// DrawFrame into a frame of its own, with COM initialised on the calling thread for the call, as
// the library needs on every thread. Without memory for the pixels the frame has none and is
// not drawn.
Frame RenderFrame(ReaderHandle reader, const ViewState& view);

}  // namespace vemo_viewer
