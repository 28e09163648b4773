// The interactive viewer: a resizable window that redraws the view after every batch of input.
#pragma once

#include "view_state.h"

#include <VemoWrapper.h>

#include <string>

namespace vemo_viewer {

// Shows the view until the user quits. Throws std::runtime_error when no window can be opened.
void RunWindow(ReaderHandle reader, ViewState view, const std::string& name);

}  // namespace vemo_viewer
