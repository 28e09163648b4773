// One frame of the viewer: the view's bitmap from GetBitmap, cut to the window.
#pragma once

#include "view_state.h"

#include <VemoWrapper.h>

#include <cstdint>

namespace vemo_viewer {

// Writes the window's view as rows of B, G, R bytes, top row first, `pitch` bytes apart. False,
// with the frame black, when the library gives no bitmap for it.
bool DrawFrame(ReaderHandle reader, const ViewState& view, uint8_t* pixels, int pitch);

}  // namespace vemo_viewer
