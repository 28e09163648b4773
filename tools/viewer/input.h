// What the user's keys, mouse and window do to the view.
#pragma once

#include "view_state.h"

#include <SDL.h>

namespace vemo_viewer {

// The cursor as the window last saw it: +/- zoom about it while it is over the window.
struct Pointer {
  bool inside = false;
  int x = 0;
  int y = 0;
};

enum class Action { None, Redraw, Quit };

// Applies one event to the view and the pointer, and says what the window must do next.
Action ApplyEvent(const SDL_Event& event, ViewState* view, Pointer* pointer);

}  // namespace vemo_viewer
