// A source of decoded tiles: how each pyramid level is cut into tiles, and any tile decoded for
// a band list. The tiled backend reads views from such tiles through the shared tile cache, so
// one source serves every view and every thread.
#pragma once

#include "core/raster_backend.h"
#include "scene/tiles/tile.h"
#include "scene/tiles/tile_grid.h"

#include <cstdint>

namespace vemo::component {

// Level pixels [x0, x1) x [y0, y1).
struct PixelArea {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class TileSource {
 public:
  virtual ~TileSource() = default;
  virtual const RasterInfo& Info() const = 0;
  virtual const tiles::TileGrid& Grid(int32_t level) const = 0;
  // Bytes of one decoded sample: 1 for 8-bit images, 2 for deeper unsigned ones.
  int32_t SampleBytes() const { return Info().tileSampleBytes; }
  // Tile (column, row) of the level, image band bands[i] (0-based) as channel i, or null when
  // its data cannot be read. `threads` is a hint: how many threads the decode may use itself.
  // Safe to call from several threads at once; throws nothing.
  virtual tiles::TilePtr DecodeTile(int32_t level, int32_t column, int32_t row, const int32_t* bands,
                                    int32_t bandCount, int32_t threads) = 0;
  // Any area inside the level as one tile, like DecodeTile's, or null when its data cannot be
  // read. Sources that read areas at once (strips read once, not once per tile) override it; by
  // default the tiles it meets are decoded one at a time and copied, none kept.
  virtual tiles::TilePtr DecodeArea(int32_t level, const PixelArea& area, const int32_t* bands, int32_t bandCount,
                                    int32_t threads);
  // Cells that decode at less cost together than one by one (parts of one codestream tile, whose
  // data a codec takes in and sets up whole for any part of it) share a group; -1 for a cell
  // that decodes alone, as every cell does by default.
  virtual int64_t DecodeGroup(int32_t level, int32_t column, int32_t row) const;
  // The work of decoding cells [c0, c1) x [r0, r1) of one group in one call, in level pixels
  // decoded: more than the cells' own where the source decodes more for them (a whole codestream
  // tile, or the margin that a part of one reads around it). By default the cells' own pixels.
  // A view's decodes share its free threads by it.
  virtual double DecodeWork(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1) const;
  // Cells [c0, c1) x [r0, r1) of the level, of one group, as one tile, like DecodeArea's over
  // their pixels (which it is by default).
  virtual tiles::TilePtr DecodeCells(int32_t level, int32_t c0, int32_t r0, int32_t c1, int32_t r1,
                                     const int32_t* bands, int32_t bandCount, int32_t threads);
};

}  // namespace vemo::component
