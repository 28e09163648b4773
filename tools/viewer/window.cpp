#include "window.h"

#include "frame.h"
#include "input.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vemo_viewer {

namespace {

// Without a display SDL falls back to drivers that draw nowhere; only someone who names such a
// driver in SDL_VIDEODRIVER gets one.
bool DrawsNowhere(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

struct SdlVideo {
  SdlVideo() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      throw std::runtime_error(std::string("no window can be opened here: ") + SDL_GetError());
    }
    if (DrawsNowhere(SDL_GetCurrentVideoDriver()) && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
      SDL_Quit();
      throw std::runtime_error("no display to open a window on (is DISPLAY set?); --snapshot needs none");
    }
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <typename T>
using Owned = std::unique_ptr<T, WindowDeleter>;

template <typename T>
Owned<T> Require(T* made, const char* what) {
  if (made == nullptr) throw std::runtime_error(std::string("cannot create the ") + what + ": " + SDL_GetError());
  return Owned<T>(made);
}

// A streaming texture of the window's size, made anew when the size changes.
class FrameTexture {
 public:
  explicit FrameTexture(SDL_Renderer* renderer) : renderer_(renderer) {}

  // Draws the view into the texture; false when the library gave no bitmap.
  bool Draw(ReaderHandle reader, const ViewState& view) {
    if (!texture_ || width_ != view.windowWidth || height_ != view.windowHeight) {
      texture_ = Require(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                                           view.windowWidth, view.windowHeight),
                         "frame texture");
      width_ = view.windowWidth;
      height_ = view.windowHeight;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
      throw std::runtime_error(std::string("cannot draw the frame: ") + SDL_GetError());
    }
    const bool drawn = DrawFrame(reader, view, static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture_.get());
    return drawn;
  }
  SDL_Texture* get() const { return texture_.get(); }

 private:
  SDL_Renderer* renderer_;
  Owned<SDL_Texture> texture_;
  int width_ = 0;
  int height_ = 0;
};

// "NAME - level K (1:4) - centre X, Y": what the title bar shows.
std::string TitleOf(const std::string& name, const ViewState& view) {
  const int e = ExponentOfLevel(view.level);
  const long scale = 1L << std::abs(e);
  char text[160];
  std::snprintf(text, sizeof text, " - level %d (%ld:%ld) - centre %.0f, %.0f", view.level, e < 0 ? 1L : scale,
                e < 0 ? scale : 1L, std::floor(view.centreX), std::floor(view.centreY));
  return name + text;
}

}  // namespace

void RunWindow(ReaderHandle reader, ViewState view, const std::string& name) {
  const SdlVideo video;
  const Owned<SDL_Window> window = Require(
      SDL_CreateWindow(TitleOf(name, view).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view.windowWidth,
                       view.windowHeight, SDL_WINDOW_RESIZABLE),
      "window");
  const Owned<SDL_Renderer> renderer = Require(SDL_CreateRenderer(window.get(), -1, 0), "renderer");
  FrameTexture frame(renderer.get());
  Pointer pointer;
  bool warned = false;
  Action action = Action::Redraw;
  while (action != Action::Quit) {
    if (action == Action::Redraw) {
      if (!frame.Draw(reader, view) && !warned) {
        std::fputs("vemo-view: the library gave no bitmap for a view; it shows black\n", stderr);
        warned = true;
      }
      SDL_RenderClear(renderer.get());
      SDL_RenderCopy(renderer.get(), frame.get(), nullptr, nullptr);
      SDL_RenderPresent(renderer.get());
      SDL_SetWindowTitle(window.get(), TitleOf(name, view).c_str());
    }
    // Everything that has queued up counts toward one redraw, so a fast drag never lags behind.
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) throw std::runtime_error(std::string("lost the window: ") + SDL_GetError());
    action = Action::None;
    do {
      const Action next = ApplyEvent(event, &view, &pointer);
      if (next == Action::Quit || (next == Action::Redraw && action == Action::None)) action = next;
    } while (action != Action::Quit && SDL_PollEvent(&event) != 0);
  }
}

}  // namespace vemo_viewer
