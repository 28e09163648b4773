#include "input.h"

#include <algorithm>

namespace vemo_viewer {

namespace {

// The arrow keys move the picture by an eighth of the window.
constexpr int kArrowFraction = 8;

// Zooms about the cursor while it is over the window, else about the window's centre.
Action Zoom(ViewState* view, const Pointer& pointer, int steps) {
  if (pointer.inside) {
    ZoomView(view, steps, pointer.x, pointer.y);
  } else {
    ZoomView(view, steps, view->windowWidth / 2, view->windowHeight / 2);
  }
  return Action::Redraw;
}

Action Pan(ViewState* view, int columns, int rows) {
  PanView(view, columns * std::max(1, view->windowWidth / kArrowFraction),
          rows * std::max(1, view->windowHeight / kArrowFraction));
  return Action::Redraw;
}

Action ApplyKey(SDL_Keycode key, ViewState* view, const Pointer& pointer) {
  switch (key) {
    case SDLK_q:
    case SDLK_ESCAPE: return Action::Quit;
    case SDLK_HOME: FitView(view); return Action::Redraw;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return Zoom(view, pointer, 1);
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return Zoom(view, pointer, -1);
    // A key shows more of the image on its side: the picture moves the other way.
    case SDLK_LEFT: return Pan(view, 1, 0);
    case SDLK_RIGHT: return Pan(view, -1, 0);
    case SDLK_UP: return Pan(view, 0, 1);
    case SDLK_DOWN: return Pan(view, 0, -1);
    default: return Action::None;
  }
}

Action ApplyWindowEvent(const SDL_WindowEvent& event, ViewState* view, Pointer* pointer) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      view->windowWidth = std::max(1, event.data1);
      view->windowHeight = std::max(1, event.data2);
      return Action::Redraw;
    case SDL_WINDOWEVENT_EXPOSED: return Action::Redraw;
    case SDL_WINDOWEVENT_ENTER: pointer->inside = true; return Action::None;
    case SDL_WINDOWEVENT_LEAVE: pointer->inside = false; return Action::None;
    default: return Action::None;
  }
}

}  // namespace

Action ApplyEvent(const SDL_Event& event, ViewState* view, Pointer* pointer) {
  switch (event.type) {
    case SDL_QUIT: return Action::Quit;
    case SDL_KEYDOWN: return ApplyKey(event.key.keysym.sym, view, *pointer);
    case SDL_WINDOWEVENT: return ApplyWindowEvent(event.window, view, pointer);
    case SDL_MOUSEMOTION:
      *pointer = Pointer{true, event.motion.x, event.motion.y};
      if ((event.motion.state & SDL_BUTTON_LMASK) == 0) return Action::None;
      PanView(view, event.motion.xrel, event.motion.yrel);
      return Action::Redraw;
    case SDL_MOUSEWHEEL:
      if (event.wheel.y == 0) return Action::None;
      *pointer = Pointer{true, event.wheel.mouseX, event.wheel.mouseY};
      return Zoom(view, *pointer, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
    default: return Action::None;
  }
}

}  // namespace vemo_viewer
