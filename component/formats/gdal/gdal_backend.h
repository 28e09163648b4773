// The GDAL backend: reads windows of a file's pyramid levels through a bounded pool of dataset
// handles, one per thread at a time, since a GDAL dataset serves one thread only.
#pragma once

#include "core/raster_backend.h"

#include <memory>

namespace vemo::component {

// Opens path and checks that its data can be read (the last block of every level), or gives
// null. The file must exist; see IsReadableLocalFile. PrepareThreads opens a dataset for each of
// the pool's workers, on them, so that they can all decode at once from the first view on.
std::unique_ptr<RasterBackend> OpenGdalBackend(const char* path);

}  // namespace vemo::component
