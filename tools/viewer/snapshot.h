// The headless viewer: the frame the window would show, written as a BMP file.
#pragma once

#include "view_state.h"

#include <VemoWrapper.h>

#include <string>

namespace vemo_viewer {

// Throws std::runtime_error saying why no file was written.
void WriteSnapshot(ReaderHandle reader, const ViewState& view, const std::string& path);

}  // namespace vemo_viewer
