// Decodes one area of a JPEG 2000 file at a resolution reduction into a tile.
#pragma once

#include "jp2_file.h"
#include "jp2_grid.h"
#include "scene/tiles/tile.h"

#include <cstddef>
#include <cstdint>

namespace vemo::jp2 {

// What OpenJPEG holds while it decodes the area at the reduction: the largest met codestream
// tile's data, which it takes in whole, a record of each code-block of that tile (it sets up all
// of them, at every reduction), and the decoded area twice (the tile's buffers and the image).
std::size_t DecodeBytes(const Jp2File& file, int32_t reduction, const Jp2Area& area);

// The area at `reduction` (each axis halved that many times), bands[i] (0-based components)
// as channel i, samples of `sampleBytes` (1 or 2) clamped to their range. `threads` OpenJPEG
// threads decode it, once the process's decode budget (scene/decode_budget.h) has room for its
// DecodeBytes. Null when the data cannot be decoded; then *undecodable, when given, tells
// whether OpenJPEG itself failed on the data (rather than decoding something other than the
// header describes, as a palette makes it).
tiles::TilePtr DecodeJp2Area(const Jp2File& file, int32_t reduction, const Jp2Area& area, const int32_t* bands,
                             int32_t bandCount, int32_t sampleBytes, int32_t threads, bool* undecodable = nullptr);

}  // namespace vemo::jp2
