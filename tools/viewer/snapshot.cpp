#include "snapshot.h"

#include "frame.h"
#include "png_bytes.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vemo_viewer {

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

void SavePng(const SDL_Surface& frame, const std::string& path) {
  const std::string bytes =
      vemo_host::EncodePng(static_cast<const uint8_t*>(frame.pixels), frame.w, frame.h, frame.pitch);
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

void WriteSnapshot(ReaderHandle reader, const ViewState& view, const std::string& path, SnapshotFormat format) {
  // A plain memory surface: no video subsystem and no display are needed.
  const Surface surface(SDL_CreateRGBSurfaceWithFormat(0, view.windowWidth, view.windowHeight, 24, SDL_PIXELFORMAT_BGR24),
                        &SDL_FreeSurface);
  if (!surface) throw std::runtime_error(std::string("out of memory for the frame: ") + SDL_GetError());
  if (!DrawFrame(reader, view, static_cast<uint8_t*>(surface->pixels), surface->pitch)) {
    throw std::runtime_error("the view could not be rendered (the library gave no bitmap)");
  }
  if (format == SnapshotFormat::Png) {
    SavePng(*surface, path);
  } else if (SDL_SaveBMP(surface.get(), path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
  }
}

}  // namespace vemo_viewer
