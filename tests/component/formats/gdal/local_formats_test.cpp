// Every local raster format GDAL has, through the loaded module: a file of each driver family
// GDAL writes, a VRT mosaic, a page of a multi-page TIFF and a netCDF variable by GDAL's names,
// each decoded as GDAL reads it; and whatever would reach the network refused, saying why.
#include "component/image_catalog.h"
#include "component/image_diagnostics.h"
#include "component_module.h"
#include "test_images.h"

#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

constexpr int kWidth = 120, kHeight = 90;

// Writes the window of `source` at (x, y) as a GeoTIFF, through gdal_translate.
void WriteWindow(const std::string& source, int x, int y, int width, int height, const std::string& path) {
  const std::string window[] = {"-srcwin", std::to_string(x), std::to_string(y), std::to_string(width),
                                std::to_string(height)};
  std::vector<char*> argv;
  for (const std::string& a : window) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
  GDALDatasetH in = GDALOpen(source.c_str(), GA_ReadOnly);
  ASSERT_NE(in, nullptr);
  GDALDatasetH out = GDALTranslate(path.c_str(), in, options, nullptr);
  ASSERT_NE(out, nullptr);
  GDALClose(out);
  GDALClose(in);
  GDALTranslateOptionsFree(options);
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A VRT of `bands` byte bands whose band b takes band b of each (file, x, y) tile of `size`.
struct Tile {
  std::string file;
  int x, y;
  const char* relative = "1";  // relativeToVRT
};
std::string MosaicVrt(const std::vector<Tile>& tiles, int bands, int tileWidth, int tileHeight) {
  std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(kWidth) + "\" rasterYSize=\"" +
                    std::to_string(kHeight) + "\">\n";
  for (int b = 1; b <= bands; ++b) {
    xml += "  <VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(b) + "\">\n";
    for (const Tile& t : tiles) {
      xml += "    <SimpleSource><SourceFilename relativeToVRT=\"" + std::string(t.relative) + "\">" + t.file +
             "</SourceFilename><SourceBand>" + std::to_string(b) + "</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"" +
             std::to_string(tileWidth) + "\" ySize=\"" + std::to_string(tileHeight) + "\"/><DstRect xOff=\"" +
             std::to_string(t.x) + "\" yOff=\"" + std::to_string(t.y) + "\" xSize=\"" + std::to_string(tileWidth) +
             "\" ySize=\"" + std::to_string(tileHeight) + "\"/></SimpleSource>\n";
    }
    xml += "  </VRTRasterBand>\n";
  }
  return xml + "</VRTDataset>\n";
}

class LocalFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // One file per driver family that GDAL writes locally and the ten drivers of old did not
    // include (NITF, MRF, ERS, ENVI), or did (HFA, WebP, GIF, PNM), 8-bit as most files are.
    const ImageRecipe recipes[] = {
        {"image.ntf", "NITF", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"image.mrf", "MRF", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"image.img", "HFA", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"image.webp", "WEBP", kWidth, kHeight, 3, GDT_Byte, {"LOSSLESS=YES"}, {}},
        {"image.gif", "GIF", kWidth, kHeight, 1, GDT_Byte, {}, {}},
        {"image.ppm", "PNM", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"image.ers", "ERS", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"image.envi", "ENVI", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"band.nc", "netCDF", kWidth, kHeight, 1, GDT_Byte, {}, {}},
        {"whole.tif", "GTiff", kWidth, kHeight, 3, GDT_Byte, {}, {}},
        {"good.tif", "GTiff", kWidth, kHeight, 3, GDT_Byte, {}, {}},
    };
    for (const ImageRecipe& r : recipes) WriteImage(r, File(r.name));
    // Four tiles of whole.tif, mosaicked back by a VRT.
    const int w = kWidth / 2, h = kHeight / 2;
    const std::vector<Tile> tiles = {{"t1.tif", 0, 0}, {"t2.tif", w, 0}, {"t3.tif", 0, h}, {"t4.tif", w, h}};
    for (const Tile& t : tiles) WriteWindow(File("whole.tif"), t.x, t.y, w, h, File(t.file));
    WriteText(File("mosaic.vrt"), MosaicVrt(tiles, 3, w, h));
    // A two-page TIFF: page 2 differs from page 1 in size and bands.
    WriteImage({"pages.tif", "GTiff", 64, 48, 1, GDT_Byte, {}, {}}, File("pages.tif"));
    WriteImage({"pages.tif", "GTiff", 80, 30, 3, GDT_Byte, {"APPEND_SUBDATASET=YES"}, {}}, File("pages.tif"));

    // What would reach the network, or what cannot be checked, in place of one tile.
    const auto with = [&](const std::string& source, const char* relative) {
      return MosaicVrt({{"t1.tif", 0, 0}, {source, w, 0, relative}, {"t3.tif", 0, h}, {"t4.tif", w, h}}, 3, w, h);
    };
    WriteText(File("http.vrt"), with("http://127.0.0.1:9/t2.tif", "0"));
    WriteText(File("vsicurl.vrt"), with("/vsicurl/https://127.0.0.1:9/t2.tif", "0"));
    WriteText(File("vsis3.vrt"), with("/vsis3/bucket/t2.tif", "0"));
    WriteText(File("nested.vrt"), with("http.vrt", "1"));
    WriteText(File("memory.vrt"), with("MEM:::DATAPOINTER=0x1000,PIXELS=60,LINES=45,BANDS=3", "0"));
    WriteText(File("missing.vrt"), with("t9.tif", "1"));
    WriteText(File("service.xml"),
              "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>http://127.0.0.1:9/${z}/${x}/${y}.png</ServerUrl></Service>"
              "<DataWindow><UpperLeftX>0</UpperLeftX><UpperLeftY>0</UpperLeftY><LowerRightX>1</LowerRightX>"
              "<LowerRightY>-1</LowerRightY><TileLevel>1</TileLevel><TileCountX>1</TileCountX><TileCountY>1</TileCountY>"
              "</DataWindow><BandsCount>3</BandsCount></GDAL_WMS>\n");
    WriteText(File("via_service.vrt"), with("service.xml", "1"));
    // External overviews that GDAL would open beside good.tif: a VRT with a URL.
    WriteText(File("good.tif.ovr"), with("http://127.0.0.1:9/t2.tif", "0"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static TempDir* dir_;
};
TempDir* LocalFormats::dir_ = nullptr;

// Decodes the whole of `name` at full size and compares it with GDAL's reading of `reference`:
// exact, since both read the same samples through GDAL's drivers.
void ExpectAsGdalReads(const std::string& name, const std::string& reference, int width, int height, int bands) {
  HRESULT hr = E_FAIL;
  Ref<IImageSource> source(OpenImage(name.c_str(), &hr));
  ASSERT_EQ(hr, S_OK) << name << ": " << LastReason();
  ImageDescription d{};
  ASSERT_EQ(source->GetDescription(&d), S_OK);
  ASSERT_EQ(d.width, width) << name;
  ASSERT_EQ(d.height, height) << name;
  ASSERT_EQ(d.bandCount, bands) << name;
  const std::vector<int32_t> map = bands >= 3 ? std::vector<int32_t>{2, 1, 0} : std::vector<int32_t>{0};
  TestRequest t(0, 0, width, height, 1.0, map, 0);
  ASSERT_EQ(source->Decode(&t.q, 2, 0), S_OK) << name << ": " << LastReason();
  const std::vector<double> ref = ReadReference(reference, 0, 0, width, height, std::vector<int>(map.begin(), map.end()));
  int wrong = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      for (size_t b = 0; b < map.size(); ++b) {
        wrong += t.At(c, r, static_cast<int>(b)) != ref[(static_cast<size_t>(r) * width + c) * map.size() + b];
      }
    }
  }
  EXPECT_EQ(wrong, 0) << name << ": samples unlike GDAL's reading";
}

TEST_F(LocalFormats, EachDriverFamilyReadsAsGdalDoes) {
  for (const char* name : {"image.ntf", "image.mrf", "image.img", "image.webp", "image.gif", "image.ppm", "image.ers",
                           "image.envi"}) {
    const int bands = std::string(name) == "image.gif" ? 1 : 3;
    ExpectAsGdalReads(File(name), File(name), kWidth, kHeight, bands);
  }
}

TEST_F(LocalFormats, AVrtOfFourTilesShowsTheWholeImage) {
  ExpectAsGdalReads(File("mosaic.vrt"), File("whole.tif"), kWidth, kHeight, 3);
}

// Pages and subdatasets open by GDAL's names, which the direct formats decline.
TEST_F(LocalFormats, PagesAndSubdatasetsOpenByGdalsNames) {
  const std::string page2 = "GTIFF_DIR:2:" + File("pages.tif");
  ExpectAsGdalReads(page2, page2, 80, 30, 3);
  const std::string variable = "NETCDF:\"" + File("band.nc") + "\":Band1";
  ExpectAsGdalReads(variable, variable, kWidth, kHeight, 1);

  Ref<IImageOpener> opener(NewOpener());
  IImageDiagnostics* raw = nullptr;
  ASSERT_EQ(opener->QueryInterface(IID_IImageDiagnostics, reinterpret_cast<void**>(&raw)), S_OK);
  Ref<IImageDiagnostics> diagnostics(raw);
  IImageSource* source = nullptr;
  ASSERT_EQ(opener->Open(page2.c_str(), 0, &source), S_OK);
  Ref<IImageSource> opened(source);
  char report[1024];
  ASSERT_EQ(diagnostics->GetLastOpenReport(report, sizeof report), S_OK);
  EXPECT_STREQ(report,
               "jp2: declined: a page or subdataset name, which goes to GDAL\n"
               "tiff: declined: a page or subdataset name, which goes to GDAL\ngdal: opened\n");
}

// Nothing reaches the network: each refusal says what would have; the machine has no network,
// so a reason that GDAL failed to connect would show here in place of these.
TEST_F(LocalFormats, WhatWouldReachTheNetworkIsRefusedWithTheReason) {
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {File("http.vrt"), "its source http://127.0.0.1:9/t2.tif: a URL or network file system: the component opens "
                         "local files only"},
      {File("vsicurl.vrt"), "its source /vsicurl/https://127.0.0.1:9/t2.tif: a URL or network file system"},
      {File("vsis3.vrt"), "its source /vsis3/bucket/t2.tif: a URL or network file system"},
      {File("nested.vrt"), File("http.vrt") + ": its source http://127.0.0.1:9/t2.tif: a URL or network"},
      {File("service.xml"), "GDAL's WMS driver would read " + File("service.xml") +
                                ", which the component does not use: a web map service: its data come from the network"},
      {File("via_service.vrt"), "GDAL's WMS driver would read " + File("service.xml")},
      {File("good.tif"), File("good.tif.ovr") + ": its source http://127.0.0.1:9/t2.tif: a URL or network"},
      {File("memory.vrt"), "its source MEM:::DATAPOINTER=0x1000,PIXELS=60,LINES=45,BANDS=3: not a local file nor a "
                           "page or subdataset name that the component can check"},
      {File("missing.vrt"), "its source t9.tif: no such file"},
      {"/vsicurl/http://127.0.0.1:9/a.tif", "a URL or network file system: the component opens local files only"},
      {"/vsis3/bucket/a.tif", "a URL or network file system"},
      {"/vsicurl?url=http%3A%2F%2F127.0.0.1%3A9%2Fa.tif", "a URL or network file system"},
      {"/vsizip//vsis3_streaming/bucket/a.zip/a.tif", "a URL or network file system"},
      {"WMS:http://127.0.0.1:9/wms", "a URL or network file system"},
      {"PG:host=127.0.0.1 dbname=d", "not a local file nor a page or subdataset name"},
      {"GTIFF_DIR:2:" + File("none.tif"), "the file " + File("none.tif") + " of the subdataset: no such file"},
  };
  for (const auto& c : cases) {
    HRESULT hr = S_OK;
    IImageSource* source = OpenImage(c.name.c_str(), &hr);
    EXPECT_TRUE(FAILED(hr)) << c.name;
    EXPECT_EQ(source, nullptr) << c.name;
    const std::string reason = LastReason();
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
}

// The catalogue lists the formats that open, GDAL's drivers among them, and a file's pages.
TEST_F(LocalFormats, TheCatalogueListsFormatsAndPages) {
  Ref<IImageOpener> opener(NewOpener());
  IImageCatalog* raw = nullptr;
  ASSERT_EQ(opener->QueryInterface(IID_IImageCatalog, reinterpret_cast<void**>(&raw)), S_OK);
  Ref<IImageCatalog> catalog(raw);
  std::vector<char> text(1 << 16);
  ASSERT_EQ(catalog->GetFormats(text.data(), static_cast<int32_t>(text.size())), S_OK);
  const std::string formats = text.data();
  EXPECT_EQ(formats.rfind("jp2\t", 0), 0u) << formats;
  for (const char* allowed : {"\tVRT\tVirtual Raster\n", "\tGTiff\tGeoTIFF\n", "\tNITF\t", "\tMRF\t", "\tHFA\t",
                              "\tWEBP\t", "\tGIF\t", "\tPNM\t", "\tERS\t", "\tENVI\t", "\tnetCDF\t", "\tJPEG\t"}) {
    EXPECT_NE(formats.find(allowed), std::string::npos) << allowed;
  }
  for (const char* refused : {"\tWMS\t", "\tWMTS\t", "\tWCS\t", "\tHTTP\t", "\tEEDAI\t", "\tDAAS\t", "\tOGCAPI\t",
                              "\tPostGISRaster\t", "\tMEM\t", "\tDERIVED\t", "\tSTACTA\t", "\tPLMOSAIC\t", "\tCOG\t"}) {
    EXPECT_EQ(formats.find(refused), std::string::npos) << refused;
  }
  char small[8];
  EXPECT_EQ(catalog->GetFormats(small, sizeof small), S_FALSE);
  EXPECT_STREQ(small, "jp2\tJPE");

  const std::string pages = File("pages.tif");
  ASSERT_EQ(catalog->GetSubimages(pages.c_str(), text.data(), static_cast<int32_t>(text.size())), S_OK);
  EXPECT_EQ(std::string(text.data()), "GTIFF_DIR:1:" + pages + "\tPage 1 (64P x 48L x 1B)\nGTIFF_DIR:2:" + pages +
                                          "\tPage 2 (80P x 30L x 3B)\n");
  ASSERT_EQ(catalog->GetSubimages(File("whole.tif").c_str(), text.data(), static_cast<int32_t>(text.size())), S_OK);
  EXPECT_STREQ(text.data(), "");
  EXPECT_EQ(catalog->GetSubimages(File("none.tif").c_str(), text.data(), static_cast<int32_t>(text.size())),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(LastReason(), "no such file");
  EXPECT_EQ(catalog->GetSubimages(File("http.vrt").c_str(), text.data(), static_cast<int32_t>(text.size())),
            HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  EXPECT_EQ(catalog->GetSubimages(pages.c_str(), nullptr, 8), E_POINTER);
}

}  // namespace
}  // namespace vemo::test
