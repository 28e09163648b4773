// The names the component hands to GDAL: a local file, or a page or subdataset of one in GDAL's
// own syntax (GTIFF_DIR:2:scan.tif, NETCDF:"f.nc":var, HDF5:"f.h5"://group/data). The syntax is
// parsed here, conservatively: a name whose file cannot be told for certain is not accepted.
#pragma once

#include <string>

namespace vemo::component {

enum class NameKind {
  kFile,        // a path, to be checked as a local file
  kSubdataset,  // a page or subdataset of `file` in a syntax parsed here
  kNetwork,     // a URL or one of GDAL's network file systems (/vsicurl/, /vsis3/, ...)
  kUnknown,     // a driver prefix ("WMS:", "PG:") or an inline description ("<...>") not parsed here
};

struct DatasetName {
  NameKind kind = NameKind::kFile;
  std::string file;  // the file the name reads: the path itself, or the subdataset's file
};

// What `name` is. A URL or network file system anywhere in it (/vsizip//vsicurl/...) makes it
// kNetwork, whatever surrounds it.
DatasetName ParseDatasetName(const std::string& name);

// True when `name` contains a URL ("scheme://") or names one of GDAL's network file systems.
bool NamesNetwork(const std::string& name);

// True when `name` is a readable local file (core/local_file.h) or a page or subdataset of one;
// false, with this thread's reason set, otherwise.
bool IsReadableLocalDataset(const char* name);

}  // namespace vemo::component
