// The component's ImageOpener class.
#pragma once

#include "component/image_component.h"

namespace test_component {

// A new opener with one reference, or null when memory is exhausted.
IImageOpener* CreateImageOpener();

}  // namespace test_component
