// Samples resampled in a tile's own type, written out in another format or layout.
#pragma once

#include "core/raster_backend.h"

#include <cstddef>
#include <cstdint>

namespace vemo::component {

// `rows` rows of `columns` pixels of `channels` unsigned samples of `sampleBytes` (1 or 2),
// packed, to `read`'s buffer from its row `firstRow` on, converted to read.format (clamped to
// its range) and placed with read's spacings.
void ConvertSamples(const std::byte* packed, int32_t sampleBytes, int32_t columns, int32_t rows, int32_t channels,
                    const WindowRead& read, int32_t firstRow);

}  // namespace vemo::component
