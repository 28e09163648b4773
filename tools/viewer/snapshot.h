// The headless viewer: the frame the window would show, written as a PNG or BMP file.
#pragma once

#include "options.h"
#include "view_state.h"

#include <VemoWrapper.h>

#include <string>

namespace vemo_viewer {

// Throws std::runtime_error saying why no file was written.
void WriteSnapshot(ReaderHandle reader, const ViewState& view, const std::string& path, SnapshotFormat format);

}  // namespace vemo_viewer
