#include "snapshot.h"

#include "frame.h"

#include <SDL.h>

#include <memory>
#include <stdexcept>

namespace vemo_viewer {

void WriteSnapshot(ReaderHandle reader, const ViewState& view, const std::string& path) {
  // A plain memory surface: no video subsystem and no display are needed.
  const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormat(0, view.windowWidth, view.windowHeight, 24, SDL_PIXELFORMAT_BGR24),
      &SDL_FreeSurface);
  if (!surface) throw std::runtime_error(std::string("out of memory for the frame: ") + SDL_GetError());
  if (!DrawFrame(reader, view, static_cast<uint8_t*>(surface->pixels), surface->pitch)) {
    throw std::runtime_error("the view could not be rendered (the library gave no bitmap)");
  }
  if (SDL_SaveBMP(surface.get(), path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
  }
}

}  // namespace vemo_viewer
