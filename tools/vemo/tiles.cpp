// `vemo tiles FILE OUTDIR`: the whole tile pyramid as static files, in parallel.
#include "args.h"
#include "commands.h"
#include "progress.h"
#include "static_tiles.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo tiles FILE OUTDIR [--layout dzi|xyz] [--tile 256] [--quality 85] [--shard I/N] [--threads N]\n"
    "\n"
    "Writes every tile of FILE's pyramid into OUTDIR, each tile one GetBitmap, with an OpenSeadragon\n"
    "page beside them:\n"
    "\n"
    "  --layout dzi   Deep Zoom (default): NAME.dzi, NAME_files/LEVEL/COL_ROW.jpg, NAME.html\n"
    "  --layout xyz   Z/X/Y.jpg, every tile full-sized (black past the image), index.html\n"
    "  --tile N       tile size, 16 to 4096 (default 256; for Deep Zoom the TileSize, overlap 1)\n"
    "  --quality Q    JPEG quality, 1 to 100 (default 85)\n"
    "  --shard I/N    write only shard I of N (0 <= I < N): tile k of the pyramid goes to shard k mod N,\n"
    "                 so N runs, on one machine or many, make the pyramid together\n"
    "  --threads N    tiles made at once (default: the cores)\n"
    "\n"
    "A tile appears only once complete; tiles already there are skipped, so a rerun finishes an\n"
    "interrupted one.\n";

vemo_serve::Shard ParseShard(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError("--shard takes I/N, e.g. 0/4");
  const int count = ParseInt(text.substr(slash + 1), "--shard's N", 1, 1000000);
  const int index = ParseInt(text.substr(0, slash), "--shard's I", 0, count - 1);
  return {index, count};
}

}  // namespace

int RunTiles(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  vemo_serve::TilesOptions o;
  o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string file, outdir;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("--layout")) {
      const std::string layout = args.Value();
      if (layout != "dzi" && layout != "xyz") throw UsageError("--layout is dzi or xyz, not '" + layout + "'");
      o.layout = layout == "dzi" ? vemo_serve::Layout::DeepZoom : vemo_serve::Layout::Xyz;
    } else if (args.Is("--tile")) {
      o.tileSize = ParseInt(args.Value(), "--tile", 16, 4096);
    } else if (args.Is("--quality")) {
      o.quality = ParseInt(args.Value(), "--quality", 1, 100);
    } else if (args.Is("--shard")) {
      o.shard = ParseShard(args.Value());
    } else if (args.Is("--threads")) {
      o.threads = ParseInt(args.Value(), "--threads", 1, 256);
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'tiles'");
    } else if (file.empty()) {
      file = *arg;
    } else if (outdir.empty()) {
      outdir = *arg;
    } else {
      throw UsageError("'tiles' takes one FILE and one OUTDIR");
    }
  }
  if (outdir.empty()) throw UsageError("'tiles' needs a FILE and an OUTDIR");

  vemo_serve::TilesResult result;
  try {
    ProgressBar bar("tiles");
    result = vemo_serve::WriteTiles(file, outdir, o, [&bar](double f) { bar.Update(f); });
  } catch (const std::filesystem::filesystem_error& e) {
    throw RunError(e.what());
  }
  std::printf("%s: %lld tiles written, %lld there already\n", outdir.c_str(), static_cast<long long>(result.written),
              static_cast<long long>(result.skipped));
  return 0;
}

}  // namespace vemo_cli
