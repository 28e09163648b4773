// `vemo serve FILE...`: Deep Zoom and IIIF tiles over HTTP, with an OpenSeadragon page.
#include "args.h"
#include "commands.h"
#include "handler.h"
#include "image_set.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo serve FILE... [--host 127.0.0.1] [--port 8080] [--threads N] [--quality 85]\n"
    "                  [--tile 254] [--overlap 1] [--cache-mb 2048]\n"
    "\n"
    "Serves each FILE as Deep Zoom and IIIF (Image API 3.0, level 1) tiles, each tile one GetBitmap,\n"
    "with an OpenSeadragon page. An image is addressed by its index or its file name's stem:\n"
    "\n"
    "  /                                   the list of images\n"
    "  /view/NAME                          the image in OpenSeadragon\n"
    "  /images/NAME.dzi                    Deep Zoom descriptor; tiles /images/NAME_files/L/C_R.jpg (or .png)\n"
    "  /iiif/NAME/info.json                IIIF; images /iiif/NAME/REGION/SIZE/0/default.jpg (or .png)\n"
    "\n"
    "  --host ADDR     the address to listen on (default 127.0.0.1: this machine only)\n"
    "  --port N        the port (default 8080; 0 picks a free one)\n"
    "  --threads N     reader handles per image, the views decoded at once (default: the cores)\n"
    "  --quality Q     JPEG quality, 1 to 100 (default 85)\n"
    "  --tile N        Deep Zoom TileSize, 16 to 4096 (default 254)\n"
    "  --overlap N     Deep Zoom Overlap, 0 to 32 (default 1); --tile 256 --overlap 0 on a file\n"
    "                  tiled in 256s makes each full-resolution tile one of the file's\n"
    "  --cache-mb N    decoded file tiles kept, in MiB (default VEMO_CACHE_MB if set, else 2048):\n"
    "                  a 254-pixel tile straddles four file tiles, each decoded once while kept;\n"
    "                  of them, those whose every pixel has been sent within VEMO_CACHE_DRAWN_MB\n"
    "                  if set, else 256: their memory goes to the next decodes\n"
    "\n"
    "A line per request goes to stderr. Ctrl-C stops the server.\n";

struct ServeOptions {
  std::vector<std::string> files;
  std::string host = "127.0.0.1";
  int port = 8080;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int quality = 85;
  vemo_serve::DeepZoomGrid grid;
  // Set: the component's tile cache bound, given to it through VEMO_CACHE_MB.
  std::optional<int> cacheMiB;
};

// A server decodes the tiles of whole levels, and with an overlapping grid each file tile is
// wanted by up to four tiles asked for at any time apart: the library's usual 256 MiB would
// decode most file tiles of a 20000-pixel image four times over. 2 GiB holds all of its levels.
constexpr int kServeCacheMiB = 2048;
// A file tile whose every pixel has been sent is wanted again only when a tile is asked for
// again: these are kept within a bound of their own, so that their memory goes to the next
// decodes rather than each decode faulting in fresh pages, the largest cost of a cold tile after
// the codecs.
constexpr int kServeDrawnMiB = 256;

}  // namespace

int RunServe(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  ServeOptions o;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("--host")) {
      o.host = args.Value();
    } else if (args.Is("--port")) {
      o.port = ParseInt(args.Value(), "--port", 0, 65535);
    } else if (args.Is("--threads")) {
      o.threads = ParseInt(args.Value(), "--threads", 1, 256);
    } else if (args.Is("--quality")) {
      o.quality = ParseInt(args.Value(), "--quality", 1, 100);
    } else if (args.Is("--tile")) {
      o.grid.tileSize = ParseInt(args.Value(), "--tile", 16, 4096);
    } else if (args.Is("--cache-mb")) {
      o.cacheMiB = ParseInt(args.Value(), "--cache-mb", 0, 1 << 20);
    } else if (args.Is("--overlap")) {
      o.grid.overlap = ParseInt(args.Value(), "--overlap", 0, 32);
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'serve'");
    } else {
      o.files.push_back(*arg);
    }
  }
  if (o.files.empty()) throw UsageError("'serve' needs at least one FILE");

  // Ctrl-C and SIGTERM are taken by one thread that stops the server; blocked everywhere else,
  // including the server's threads, which inherit this mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Read by the component when it first opens an image, before any other thread runs.
  if (o.cacheMiB || std::getenv("VEMO_CACHE_MB") == nullptr) {
    setenv("VEMO_CACHE_MB", std::to_string(o.cacheMiB.value_or(kServeCacheMiB)).c_str(), 1);
  }
  setenv("VEMO_CACHE_DRAWN_MB", std::to_string(kServeDrawnMiB).c_str(), 0);
  const vemo_serve::ImageSet images(o.files, o.threads);
  const vemo_serve::Handler handler(images, o.quality, o.grid);
  vemo_serve::Server server(handler, stderr);
  const int port = server.Bind(o.host, o.port);
  for (size_t i = 0; i < images.images().size(); ++i) {
    const vemo_serve::Image& image = *images.images()[i];
    std::fprintf(stderr, "vemo serve: %zu %s (%s): %lld x %lld\n", i, image.name.c_str(), image.path.c_str(),
                 static_cast<long long>(image.size().width), static_cast<long long>(image.size().height));
  }
  std::fprintf(stderr, "vemo serve: listening on http://%s:%d/\n", o.host.c_str(), port);

  std::thread stopper([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
  // Run also returns when listening fails: wake the stopper if no signal did.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  std::fputs("vemo serve: stopped\n", stderr);
  return 0;
}

}  // namespace vemo_cli
