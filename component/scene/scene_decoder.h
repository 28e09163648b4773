// Validates a decode request and fills its buffer from a backend; see image_source.h for the
// scene convention and the output layout.
#pragma once

#include "scene/display_stretch.h"
#include "core/raster_backend.h"
#include "render/decode_request.h"

#include <windows.h>

namespace vemo::component {

// Parts of the scene whose data does not decode are background (0) and the rest is drawn: S_OK,
// with this thread's reason telling how many parts and why the first failed (ReadDamage); E_FAIL
// when no part of the scene decoded. A whole decode leaves no reason.
HRESULT DecodeScene(RasterBackend& backend, const DisplayStretch& stretch, const DecodeRequest& request);

}  // namespace vemo::component
