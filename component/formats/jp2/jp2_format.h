// JPEG 2000 read straight through OpenJPEG, a view's tiles decoded at the reduction it needs.
#pragma once

#include "core/format.h"

namespace vemo::component {

// Declines what OpenJPEG does not decode as is (palettes, YCC, subsampled or signed components)
// and a component marked as opacity, which then go to GDAL's own JPEG 2000 driver (which
// composites opacity as views show alpha); refuses for every entry data that OpenJPEG fails on
// in the probe. A file with a damaged or missing tile that passes the probe is opened:
// that tile fails alone.
extern const FormatEntry kJp2Format;

}  // namespace vemo::component
