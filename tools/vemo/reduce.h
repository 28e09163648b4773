// Shrinking a picture to an exact size by area averaging: each output pixel is the mean of the
// source area it covers, partly covered source pixels weighted by the part inside.
#pragma once

#include "picture.h"

namespace vemo_cli {

// `width` and `height` are from 1 to the source's own; the same size copies it.
Picture AreaReduce(const PictureView& source, int width, int height);

}  // namespace vemo_cli
