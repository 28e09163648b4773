// What keys, the mouse and the window do to the view.
#include "input.h"

#include <gtest/gtest.h>

namespace vemo_viewer {
namespace {

SDL_Event Key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event Motion(int x, int y, int dx, int dy, Uint32 buttons) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  e.motion.state = buttons;
  return e;
}

SDL_Event Wheel(int y, int mouseX, int mouseY) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = mouseX;
  e.wheel.mouseY = mouseY;
  return e;
}

SDL_Event WindowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// A 16384-pixel image at level -2 in an 800 x 600 window, centred at (8000, 6000).
ViewState Start() { return ViewState{16384, 16384, 800, 600, 8000, 6000, -2}; }

TEST(ViewerInput, EventsMoveTheView) {
  const struct {
    const char* name;
    SDL_Event event;
    Action action;
    double centreX, centreY;
    int level;
  } cases[] = {
      {"right arrow shows more on the right", Key(SDLK_RIGHT), Action::Redraw, 8400, 6000, -2},
      {"left arrow", Key(SDLK_LEFT), Action::Redraw, 7600, 6000, -2},
      {"up arrow shows more above", Key(SDLK_UP), Action::Redraw, 8000, 5700, -2},
      {"down arrow", Key(SDLK_DOWN), Action::Redraw, 8000, 6300, -2},
      {"+ zooms in about the window's centre while the cursor is away", Key(SDLK_PLUS), Action::Redraw, 8000, 6000, -1},
      {"= is + without shift", Key(SDLK_EQUALS), Action::Redraw, 8000, 6000, -1},
      {"- zooms out", Key(SDLK_KP_MINUS), Action::Redraw, 8000, 6000, -3},
      {"Home fits", Key(SDLK_HOME), Action::Redraw, 8192, 8192, -5},
      {"a drag with the left button pans", Motion(10, 10, 5, -3, SDL_BUTTON_LMASK), Action::Redraw, 7980, 6012, -2},
      {"a move without it does not", Motion(10, 10, 5, -3, 0), Action::None, 8000, 6000, -2},
      {"a drag with another button does not", Motion(10, 10, 5, -3, SDL_BUTTON_RMASK), Action::None, 8000, 6000, -2},
      {"the wheel zooms in about the cursor", Wheel(1, 0, 0), Action::Redraw, 7200, 5400, -1},
      {"and out", Wheel(-1, 800, 600), Action::Redraw, 6400, 4800, -3},
      {"exposure redraws", WindowEvent(SDL_WINDOWEVENT_EXPOSED), Action::Redraw, 8000, 6000, -2},
      {"q quits", Key(SDLK_q), Action::Quit, 8000, 6000, -2},
      {"Escape quits", Key(SDLK_ESCAPE), Action::Quit, 8000, 6000, -2},
      {"other keys do nothing", Key(SDLK_a), Action::None, 8000, 6000, -2},
  };
  for (const auto& c : cases) {
    ViewState view = Start();
    Pointer pointer;
    EXPECT_EQ(ApplyEvent(c.event, &view, &pointer), c.action) << c.name;
    EXPECT_EQ(view.centreX, c.centreX) << c.name;
    EXPECT_EQ(view.centreY, c.centreY) << c.name;
    EXPECT_EQ(view.level, c.level) << c.name;
  }
}

TEST(ViewerInput, KeysZoomAboutTheCursorWhileItIsOverTheWindow) {
  ViewState view = Start();
  Pointer pointer;
  ApplyEvent(Motion(0, 0, 0, 0, 0), &view, &pointer);
  ApplyEvent(Key(SDLK_KP_PLUS), &view, &pointer);
  EXPECT_EQ(view.level, -1);
  EXPECT_EQ(view.centreX, 7200);  // the window's corner still shows (6400, 4800)
  EXPECT_EQ(view.centreY, 5400);

  ApplyEvent(WindowEvent(SDL_WINDOWEVENT_LEAVE), &view, &pointer);
  ApplyEvent(Key(SDLK_MINUS), &view, &pointer);
  EXPECT_EQ(view.level, -2);
  EXPECT_EQ(view.centreX, 7200);
  EXPECT_EQ(view.centreY, 5400);
}

TEST(ViewerInput, ResizingKeepsTheCentre) {
  ViewState view = Start();
  Pointer pointer;
  EXPECT_EQ(ApplyEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1200, 300), &view, &pointer), Action::Redraw);
  EXPECT_EQ(view.windowWidth, 1200);
  EXPECT_EQ(view.windowHeight, 300);
  EXPECT_EQ(view.centreX, 8000);
  ApplyEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0), &view, &pointer);
  EXPECT_EQ(view.windowWidth, 1);  // a window shrunk to nothing still draws one pixel
  EXPECT_EQ(view.windowHeight, 1);
}

}  // namespace
}  // namespace vemo_viewer
