// A band list applied to decoded samples: the file's samples of each pixel, interleaved or in
// planes, packed into a tile's channels in the list's order (channel i takes band bands[i]).
#pragma once

#include "scene/tiles/tile.h"

#include <cstddef>
#include <cstdint>

namespace vemo::component {

// Rows of `samples` interleaved samples per pixel, of the tile's sample size, `inRowBytes` apart.
void PackInterleaved(const std::byte* in, std::ptrdiff_t inRowBytes, int32_t samples, const int32_t* bands,
                     int32_t bandCount, tiles::Tile* tile);

// One plane of integers per band, each as many values as the tile has pixels, clamped to the
// tile's sample range.
void PackPlanes(const int32_t* const* planes, const int32_t* bands, int32_t bandCount, tiles::Tile* tile);

}  // namespace vemo::component
