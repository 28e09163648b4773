#include "formats/gdal/gdal_subdatasets.h"

#include "core/reason.h"
#include "formats/gdal/gdal_library.h"

#include <cpl_string.h>

namespace vemo::component {
namespace {

// The value of SUBDATASET_<n>_<field>, or null.
const char* Item(char** items, int n, const char* field) {
  return CSLFetchNameValue(items, CPLSPrintf("SUBDATASET_%d_%s", n, field));
}

}  // namespace

std::string SubdatasetLines(GDALDatasetH dataset) {
  char** items = GDALGetMetadata(dataset, "SUBDATASETS");
  std::string lines;
  for (int n = 1; const char* name = Item(items, n, "NAME"); ++n) {
    const char* description = Item(items, n, "DESC");
    lines += std::string(name) + "\t" + (description != nullptr ? description : "") + "\n";
  }
  return lines;
}

bool ListSubdatasets(const char* path, std::string* lines) {
  const QuietGdalErrors quiet;
  GDALDatasetH dataset = OpenLocalRaster(path);
  if (dataset == nullptr) return false;
  *lines = SubdatasetLines(dataset);
  GDALClose(dataset);
  return true;
}

bool CheckNotOnlyAContainer(GDALDatasetH dataset) {
  if (GDALGetRasterCount(dataset) > 0) return true;
  char** items = GDALGetMetadata(dataset, "SUBDATASETS");
  const char* first = Item(items, 1, "NAME");
  if (first == nullptr) return true;
  return Fail("a container of %d subdatasets, each opened by its name (vemo info lists them), such as %s",
              CSLCount(items) / 2, first);
}

}  // namespace vemo::component
