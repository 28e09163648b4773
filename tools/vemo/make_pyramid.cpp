// `vemo pyramid`: writes a copy of an image with every overview it lacks, as a tiled
// Cloud-Optimized GeoTIFF, for files that are opened often.
#include "args.h"
#include "commands.h"
#include "output_file.h"
#include "progress.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo pyramid FILE [-o OUT] [--compress jpeg|deflate]\n"
    "\n"
    "Writes FILE as a tiled Cloud-Optimized GeoTIFF in 256-pixel tiles with overviews down to 256 pixels (averaged),\n"
    "so that every zoom level of it reads a stored level.\n"
    "\n"
    "  -o, --output OUT   the file to write (default: FILE's name with .pyramid.tif); it appears\n"
    "                     only once complete\n"
    "  --compress KIND    jpeg (8-bit grey or RGB only, quality 90) or deflate; default: jpeg\n"
    "                     where it applies, else deflate\n";

int ProgressOf(double done, const char*, void* bar) {
  static_cast<ProgressBar*>(bar)->Update(done);
  return TRUE;
}

}  // namespace

int RunPyramid(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  std::string input, output, compress;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("-o") || args.Is("--output")) {
      output = args.Value();
    } else if (args.Is("--compress")) {
      compress = args.Value();
      if (compress != "jpeg" && compress != "deflate") throw UsageError("--compress takes jpeg or deflate");
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'pyramid'");
    } else if (input.empty()) {
      input = *arg;
    } else {
      throw UsageError("'pyramid' takes one FILE");
    }
  }
  if (input.empty()) throw UsageError("'pyramid' needs a FILE");
  if (output.empty()) output = std::filesystem::path(input).replace_extension(".pyramid.tif").string();

  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH source = GDALOpenEx(input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  CPLPopErrorHandler();
  if (source == nullptr) throw RunError("cannot open " + input + ": " + CPLGetLastErrorMsg());
  const int bands = GDALGetRasterCount(source);
  const bool jpegFits = bands > 0 && GDALGetRasterDataType(GDALGetRasterBand(source, 1)) == GDT_Byte &&
                        (bands == 1 || bands == 3);
  if (compress == "jpeg" && !jpegFits) {
    GDALClose(source);
    throw UsageError("jpeg takes 8-bit grey or RGB images only: use --compress deflate");
  }
  const bool jpeg = compress.empty() ? jpegFits : compress == "jpeg";
  char** options = nullptr;
  for (const char* o : {"-of", "COG", "-co", "BLOCKSIZE=256", "-co", "OVERVIEW_RESAMPLING=AVERAGE", "-co",
                        "BIGTIFF=IF_SAFER", "-co", "NUM_THREADS=ALL_CPUS", "-co"}) {
    options = CSLAddString(options, o);
  }
  options = CSLAddString(options, jpeg ? "COMPRESS=JPEG" : "COMPRESS=DEFLATE");
  if (jpeg) options = CSLAddString(CSLAddString(options, "-co"), "QUALITY=90");
  GDALTranslateOptions* translate = GDALTranslateOptionsNew(options, nullptr);
  CSLDestroy(options);

  OutputFile out(output);
  bool made = false;
  {
    ProgressBar bar("writing " + output);
    GDALTranslateOptionsSetProgress(translate, ProgressOf, &bar);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH copy = GDALTranslate(out.temp().string().c_str(), source, translate, nullptr);
    if (copy != nullptr) {
      CPLErrorReset();
      GDALClose(copy);  // flushes the file; a failure shows as the last error
      made = CPLGetLastErrorType() != CE_Failure;
    }
    CPLPopErrorHandler();
  }
  GDALTranslateOptionsFree(translate);
  GDALClose(source);
  if (!made) throw RunError("cannot write " + output + ": " + CPLGetLastErrorMsg());
  out.Commit();
  std::printf("%s: a tiled %s Cloud-Optimized GeoTIFF with its overviews\n", output.c_str(), jpeg ? "JPEG" : "deflate");
  return 0;
}

}  // namespace vemo_cli
