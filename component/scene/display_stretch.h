// How samples deeper than 8 bits become 8-bit display values: one linear ramp for all bands,
// from the 2nd to the 98th percentile of the valid samples of all bands together, so that every
// scene of one image is stretched alike, the bands keep their balance and a few outlying values
// do not squeeze the rest into a few grey levels. Values outside the ramp clamp to 0 and 255;
// NaN, which a display read gives for samples the file marks as holding no data, gives 0.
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

  // Samples the image through the backend with display reads (WindowRead::shown) of the
  // smallest level the file holds: read whole at up to 512 pixels a side when it has at most
  // 1024 x 1024 pixels; otherwise whole blocks of the file spread evenly over it (down and
  // across), as many as 8 Mi decoded samples allow but at least 16 and at most 128, read
  // uncached at once on the worker pool and thinned to 256 Ki samples in all, a block not started
  // within 90 ms left out. So the cost is bounded by the file's block size, not its size; but a
  // level whose rows decode only in order (RasterInfo::rowsInOrder) is read whole, one pass. When
  // the percentiles meet, the lowest and highest valid samples are used; with no valid sample,
  // 0 to 255. Nothing when no part of the sample decodes; when some part does not, its zeros
  // are not told from real ones, and zeros are left out of the range.
  static std::optional<DisplayStretch> Measure(RasterBackend& backend);

  uint8_t Apply(float v) const;

  double Low() const { return low_; }
  double High() const { return high_; }
  // Valid samples the range was measured from; 0 when it was not measured.
  std::size_t Samples() const { return samples_; }

 private:
  double low_ = 0;
  double high_ = 255;
  double scale_ = 1;
  std::size_t samples_ = 0;
};

}  // namespace vemo::component
