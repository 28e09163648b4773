// The synthetic image as an IImageSource.
#pragma once

#include "component/image_component.h"

namespace test_component {

// A new source with one reference, or null when memory is exhausted.
IImageSource* CreateSyntheticSource();

}  // namespace test_component
