// A reader handle is a heap cell of one pointer: null, or the IImageSource of the open image.
#pragma once

#include "VemoWrapper.h"
#include "component/image_component.h"

inline IImageSource** ReaderCell(ReaderHandle handle) { return static_cast<IImageSource**>(handle); }

// The open image of a handle, or null for a null handle or one with no image.
inline IImageSource* ReaderSource(ReaderHandle handle) { return handle ? *ReaderCell(handle) : nullptr; }
