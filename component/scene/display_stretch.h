// How samples deeper than 8 bits become 8-bit display values: one linear ramp for all bands,
// from the lowest to the highest value found in a sample of the image (the coarsest level,
// read at up to 512 pixels a side), so every scene of one image is stretched alike and the
// bands keep their balance. Values outside the ramp clamp to 0 and 255; NaN gives 0.
#pragma once

#include "core/raster_backend.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vemo::component {

class DisplayStretch {
 public:
  DisplayStretch() = default;
  DisplayStretch(double low, double high);

  // Samples the image through the backend; nothing when it cannot be read (no part of the
  // sample decodes). When some part does not decode, its zeros are not told from real ones, and
  // zeros are left out of the range.
  static std::optional<DisplayStretch> Measure(RasterBackend& backend);

  uint8_t Apply(float v) const;

 private:
  double low_ = 0;
  double scale_ = 1;
};

}  // namespace vemo::component
