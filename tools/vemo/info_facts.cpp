#include "info_facts.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <memory>

namespace vemo_cli {

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string StructureItem(GDALDatasetH dataset, const char* name) {
  return Text(GDALGetMetadataItem(dataset, name, "IMAGE_STRUCTURE"));
}

void ReadCrs(GDALDatasetH dataset, FileFacts& facts) {
  OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
  if (srs == nullptr) return;
  facts.crsName = Text(OSRGetName(srs));
  const std::string authority = Text(OSRGetAuthorityName(srs, nullptr));
  const std::string code = Text(OSRGetAuthorityCode(srs, nullptr));
  if (!authority.empty() && !code.empty()) facts.crsAuthority = authority + ":" + code;
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr) facts.crsWkt = wkt;
  CPLFree(wkt);
}

BandFacts ReadBand(GDALRasterBandH band) {
  BandFacts b;
  b.type = Text(GDALGetDataTypeName(GDALGetRasterDataType(band)));
  b.colourInterp = Text(GDALGetColorInterpretationName(GDALGetRasterColorInterpretation(band)));
  int hasNodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
  if (hasNodata != 0) b.nodata = nodata;
  if (GDALColorTableH table = GDALGetRasterColorTable(band)) b.colourTableEntries = GDALGetColorEntryCount(table);
  return b;
}

}  // namespace

std::optional<FileFacts> ReadFileFacts(const std::string& path) {
  GDALAllRegister();
  // A file GDAL cannot read just has no facts to list; its messages would only confuse.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const std::unique_ptr<void, void (*)(GDALDatasetH)> dataset(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr),
      [](GDALDatasetH d) { GDALClose(d); });
  CPLPopErrorHandler();
  if (!dataset) return std::nullopt;
  GDALDatasetH d = dataset.get();
  FileFacts facts;
  GDALDriverH driver = GDALGetDatasetDriver(d);
  facts.driver = Text(GDALGetDriverShortName(driver));
  facts.driverLongName = Text(GDALGetDriverLongName(driver));
  facts.width = GDALGetRasterXSize(d);
  facts.height = GDALGetRasterYSize(d);
  for (int i = 1; i <= GDALGetRasterCount(d); ++i) facts.bands.push_back(ReadBand(GDALGetRasterBand(d, i)));
  facts.compression = StructureItem(d, "COMPRESSION");
  facts.interleave = StructureItem(d, "INTERLEAVE");
  if (GDALGetRasterCount(d) > 0) {
    GDALGetBlockSize(GDALGetRasterBand(d, 1), &facts.blockWidth, &facts.blockHeight);
    facts.tiled = facts.blockWidth < facts.width;
  }
  ReadCrs(d, facts);
  std::array<double, 6> transform{};
  if (GDALGetGeoTransform(d, transform.data()) == CE_None) facts.geoTransform = transform;
  facts.iccProfile = GDALGetMetadataItem(d, "SOURCE_ICC_PROFILE", "COLOR_PROFILE") != nullptr;
  return facts;
}

}  // namespace vemo_cli
