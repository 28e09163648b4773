// The GDAL backend: reads windows of a file's pyramid levels through a bounded pool of dataset
// handles, one per thread at a time, since a GDAL dataset serves one thread only.
#pragma once

#include "core/raster_backend.h"

#include <memory>

namespace vemo::component {

// Opens path, or gives null with the reason: GDAL cannot read its header and directory, or no
// level of it has a block that reads (the first and last block of each level are tried, and more
// of level 0). A reduced level neither of whose probed blocks reads is left out. A truncated or
// damaged file opens otherwise: a read leaves the blocks that fail as background and notes them
// (WindowRead::damage), cutting a failed read at the file's blocks so the others still show.
// The file must exist; see IsReadableLocalFile. PrepareThreads opens a dataset for each of the
// pool's workers, on them, so that they can all decode at once from the first view on.
std::unique_ptr<RasterBackend> OpenGdalBackend(const char* path);

}  // namespace vemo::component
