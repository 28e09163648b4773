// The class factory of ImageOpener.
#pragma once

#include <windows.h>

namespace vemo::component {

// Creates a factory holding one reference, or null when memory is short.
IClassFactory* NewImageOpenerFactory();

}  // namespace vemo::component
