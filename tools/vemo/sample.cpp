// `vemo sample`: makes the default pyramidal sample image.
#include "args.h"
#include "commands.h"
#include "output_file.h"
#include "progress.h"

#include "demo_image.h"

#include <cstdio>
#include <string>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo sample [-o PATH] [--size N]\n"
    "\n"
    "Makes the default sample: an N x N RGB TIFF in JPEG tiles with internal overviews, its\n"
    "picture generated so that every zoom level shows detail.\n"
    "\n"
    "  -o, --output PATH  the file to write (default: sample.tif); it appears only once complete\n"
    "  --size N           width and height in pixels, 1 to 1048576 (default: 16384)\n";

}  // namespace

int RunSample(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  std::string path = "sample.tif";
  int size = vemo::demo::kDefaultDemoSize;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("-o") || args.Is("--output")) {
      path = args.Value();
    } else if (args.Is("--size")) {
      size = ParseInt(args.Value(), "--size", 1, 1 << 20);
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'sample'");
    } else {
      throw UsageError("'sample' takes no FILE argument: use -o PATH");
    }
  }
  if (path.empty()) throw UsageError("the sample's path is empty");

  OutputFile out(path);
  out.AlsoWrittenAs(out.temp().string() + ".partial");  // where MakeDemoImage writes first
  std::string error;
  {
    ProgressBar bar("making " + path);
    if (!vemo::demo::MakeDemoImage(out.temp().string(), size, [&bar](double done) { bar.Update(done); }, &error)) {
      throw RunError("cannot make " + path + ": " + error);
    }
  }
  out.Commit();
  std::printf("%s: %d x %d pixels\n", path.c_str(), size, size);
  return 0;
}

}  // namespace vemo_cli
