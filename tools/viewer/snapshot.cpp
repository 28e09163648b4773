#include "snapshot.h"

#include "frame.h"

#include <SDL.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace vemo_viewer {

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// 8-bit samples: libpng's row stride in components is the surface's pitch in bytes.
void SavePng(const SDL_Surface& frame, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.w);
  image.height = static_cast<png_uint_32>(frame.h);
  image.format = PNG_FORMAT_BGR;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, frame.pixels, frame.pitch, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) throw std::runtime_error("cannot write " + path + ": " + message);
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
