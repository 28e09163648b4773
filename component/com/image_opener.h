// ImageOpener: opens image files read-only into image sources.
#pragma once

#include "component/image_component.h"

namespace vemo::component {

// Creates an opener holding one reference, or null when memory is short.
IImageOpener* NewImageOpener();

}  // namespace vemo::component
