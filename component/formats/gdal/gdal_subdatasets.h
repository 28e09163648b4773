// The pages and subdatasets of a GDAL dataset (its SUBDATASETS metadata domain), which open by
// the names listed there.
#pragma once

#include <gdal.h>

#include <string>

namespace vemo::component {

// One line per page or subdataset, "name<TAB>description"; "" when there are none.
std::string SubdatasetLines(GDALDatasetH dataset);

// The pages and subdatasets of the file at `path`, as above; false with this thread's reason
// set when GDAL does not open it.
bool ListSubdatasets(const char* path, std::string* lines);

// For a dataset without bands that holds subdatasets: sets this thread's reason to say how to
// open one, and returns false. True otherwise.
bool CheckNotOnlyAContainer(GDALDatasetH dataset);

}  // namespace vemo::component
