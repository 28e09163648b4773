// What GDAL may reach from a name it is given, checked so that it never reaches the network. A
// file may refer to other local files (a VRT's sources, external overviews and masks): that is
// GDAL's normal work; a URL, a network file system, a name whose file cannot be checked or a
// file that a network driver would read is refused with the reason.
#pragma once

#include <gdal.h>

namespace vemo::component {

// Before GDAL opens `name`: the driver that would read it is one the component allows
// (gdal_drivers.h), and so for the external overviews and masks beside it, and every source of
// a VRT, at any depth, is a local file or a page or subdataset of one. Sets this thread's
// reason and returns false otherwise.
bool CheckReferencesBeforeOpen(const char* name);

// After the open: no file of the dataset's file list (GDALGetFileList) is on the network.
bool CheckFileList(GDALDatasetH dataset);

}  // namespace vemo::component
