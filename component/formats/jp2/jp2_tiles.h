// Decoded tiles of a JPEG 2000 file, straight from OpenJPEG: level k is resolution reduction
// k, and a tile decodes only its own area at that reduction (see jp2/jp2_grid.h).
#pragma once

#include "scene/tile_source.h"

#include <memory>

namespace vemo::component {

// Null when OpenJPEG does not serve the file directly (not JPEG 2000, a layout it does not
// decode as is, or a probe tile that does not decode); *damaged as jp2::OpenJp2File gives it. A
// tile that does not decode later gives null with its reason.
std::unique_ptr<TileSource> OpenJp2Tiles(const char* path, bool* damaged = nullptr);

}  // namespace vemo::component
