#include "window.h"

#include "frame.h"
#include "frame_worker.h"
#include "input.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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

// A finished frame as the window keeps it: a texture of its pixels (null when it has none) and
// the view it shows.
struct ShownFrame {
  ViewState view;
  Owned<SDL_Texture> texture;
};

ShownFrame Upload(SDL_Renderer* renderer, const Frame& frame) {
  ShownFrame shown{frame.view, nullptr};
  if (frame.pixels.empty()) return shown;
  shown.texture = Require(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STATIC,
                                            frame.view.windowWidth, frame.view.windowHeight),
                          "frame texture");
  if (SDL_UpdateTexture(shown.texture.get(), nullptr, frame.pixels.data(), frame.view.windowWidth * 3) != 0) {
    throw std::runtime_error(std::string("cannot draw the frame: ") + SDL_GetError());
  }
  return shown;
}

// Shown while a view is wanted whose frame has not arrived: a small square near the window's
// top-right corner.
constexpr int kBusyMarkSize = 12;
constexpr int kBusyMarkMargin = 8;
constexpr SDL_Color kBusyMarkColour{255, 204, 0, 255};

// What the window has to show a view with: the newest frame, and beneath it the newest of the
// coarsest level seen, which still covers what a pan or a zoom out uncovers.
struct Frames {
  std::optional<ShownFrame> latest;
  std::optional<ShownFrame> backdrop;
};

void Accept(SDL_Renderer* renderer, const Frame& frame, Frames* frames) {
  if (!frames->backdrop || ExponentOfLevel(frame.view.level) <= ExponentOfLevel(frames->backdrop->view.level)) {
    frames->backdrop = Upload(renderer, frame);
  }
  frames->latest = Upload(renderer, frame);
}

// The frames scaled to the view, and the busy mark unless the newest frame is the view itself.
void Present(SDL_Renderer* renderer, const ViewState& view, const Frames& frames) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  for (const std::optional<ShownFrame>* shown : {&frames.backdrop, &frames.latest}) {
    if (!*shown || !(*shown)->texture) continue;
    const Placement p = PlaceFrame((*shown)->view, view);
    const SDL_FRect target{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.width),
                           static_cast<float>(p.height)};
    SDL_RenderCopyF(renderer, (*shown)->texture.get(), nullptr, &target);
  }
  if (!frames.latest || frames.latest->view != view) {
    const SDL_Rect mark{view.windowWidth - kBusyMarkMargin - kBusyMarkSize, kBusyMarkMargin, kBusyMarkSize,
                        kBusyMarkSize};
    SDL_SetRenderDrawColor(renderer, kBusyMarkColour.r, kBusyMarkColour.g, kBusyMarkColour.b, kBusyMarkColour.a);
    SDL_RenderFillRect(renderer, &mark);
  }
  SDL_RenderPresent(renderer);
}

// "NAME - level K (1:4) - centre X, Y": what the title bar shows.
std::string TitleOf(const std::string& name, const ViewState& view) {
  const int e = ExponentOfLevel(view.level);
  const long scale = 1L << std::abs(e);
  char text[160];
  std::snprintf(text, sizeof text, " - level %d (%ld:%ld) - centre %.0f, %.0f", view.level, e < 0 ? 1L : scale,
                e < 0 ? scale : 1L, std::floor(view.centreX), std::floor(view.centreY));
  return name + text;
}


// The window's life: input and redraws on this thread, every view's frame from the worker.
void ShowUntilQuit(FrameWorker& worker, Uint32 frameEvent, ViewState view, const std::string& name) {
  const Owned<SDL_Window> window = Require(
      SDL_CreateWindow(TitleOf(name, view).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view.windowWidth,
                       view.windowHeight, SDL_WINDOW_RESIZABLE),
      "window");
  const Owned<SDL_Renderer> renderer = Require(SDL_CreateRenderer(window.get(), -1, 0), "renderer");
  Frames frames;
  std::optional<ViewState> posted;
  Pointer pointer;
  bool warned = false;
  Action action = Action::Redraw;
  while (action != Action::Quit) {
    if (action == Action::Redraw) {
      if (posted != view) {
        worker.Post(view);
        posted = view;
      }
      Present(renderer.get(), view, frames);
      SDL_SetWindowTitle(window.get(), TitleOf(name, view).c_str());
    }
    // Everything that has queued up counts toward one redraw, so a fast drag never lags behind.
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) throw std::runtime_error(std::string("lost the window: ") + SDL_GetError());
    action = Action::None;
    do {
      Action next = Action::None;
      if (event.type == frameEvent) {
        if (std::optional<Frame> frame = worker.Take()) {
          if (!frame->drawn && !warned) {
            std::fputs("vemo-view: the library gave no bitmap for a view; it shows black\n", stderr);
            warned = true;
          }
          Accept(renderer.get(), *frame, &frames);
          next = Action::Redraw;
        }
      } else {
        next = ApplyEvent(event, &view, &pointer);
      }
      if (next == Action::Quit || (next == Action::Redraw && action == Action::None)) action = next;
    } while (action != Action::Quit && SDL_PollEvent(&event) != 0);
  }
}

}  // namespace

void RunWindow(ReaderHandle reader, ViewState view, const std::string& name) {
  const SdlVideo video;
  const Uint32 frameEvent = SDL_RegisterEvents(1);
  if (frameEvent == static_cast<Uint32>(-1)) throw std::runtime_error("no SDL event left for finished frames");
  FrameWorker worker([reader](const ViewState& v) { return RenderFrame(reader, v); },
                     [frameEvent] {
                       SDL_Event event{};
                       event.type = frameEvent;
                       SDL_PushEvent(&event);
                     });
  ShowUntilQuit(worker, frameEvent, view, name);
  // The window is gone. A decode cannot be interrupted, so rather than wait for it the process
  // ends here, without the teardown that would pull the library from under the worker.
  if (!worker.Idle()) {
    std::fflush(nullptr);
    std::quick_exit(0);
  }
}

}  // namespace vemo_viewer
