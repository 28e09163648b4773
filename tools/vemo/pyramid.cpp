#include "pyramid.h"

#include <cpl_error.h>
#include <gdal.h>

namespace vemo_cli {

std::vector<std::pair<int, int>> PyramidLevels(const std::string& path) {
  GDALAllRegister();
  std::vector<std::pair<int, int>> levels;
  // A file GDAL cannot read just has no levels to list; its messages would only confuse.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  CPLPopErrorHandler();
  if (dataset == nullptr) return levels;
  if (GDALGetRasterCount(dataset) > 0) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    levels.emplace_back(GDALGetRasterBandXSize(band), GDALGetRasterBandYSize(band));
    for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
      GDALRasterBandH overview = GDALGetOverview(band, i);
      if (overview != nullptr) levels.emplace_back(GDALGetRasterBandXSize(overview), GDALGetRasterBandYSize(overview));
    }
  }
  GDALClose(dataset);
  return levels;
}

}  // namespace vemo_cli
