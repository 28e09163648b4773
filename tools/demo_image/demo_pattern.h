// The demo image's picture: a colour gradient under a fractal noise texture, grids at
// spacings from 16 to 4096 pixels, and grid cells labelled with their coordinates at four
// scales, so every zoom level from the whole image down to single pixels shows detail.
#pragma once

#include <cstdint>

namespace vemo::demo {

// Renders rows [y0, y0 + rows) of a size x size picture as RGB bytes, 3 * size per row.
void RenderDemoRows(int32_t size, int32_t y0, int32_t rows, uint8_t* rgb);

}  // namespace vemo::demo
