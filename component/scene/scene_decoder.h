// Validates a decode request and fills its buffer from a backend; see image_source.h for the
// scene convention and the output layout.
#pragma once

#include "scene/display_stretch.h"
#include "core/raster_backend.h"
#include "render/decode_request.h"

#include <windows.h>

namespace vemo::component {

HRESULT DecodeScene(RasterBackend& backend, const DisplayStretch& stretch, const DecodeRequest& request);

}  // namespace vemo::component
