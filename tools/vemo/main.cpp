// `vemo`: a shell host of the library. It opens images and renders views only through the
// library's eight exports, like any other host.
#include "args.h"
#include "commands.h"
#include "host.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

#ifdef _WIN32
// The Windows build reads files through the direct backends only and has no GDAL: the commands
// that need GDAL, TurboJPEG or the HTTP server are left out.
constexpr char kUsage[] =
    "usage: vemo COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info FILE [--json]            an image's size, bands, levels, format and the component's view\n"
    "  render FILE -o OUT [OPTIONS]  one view of an image at any size as PNG or BMP\n"
    "\n"
    "'vemo COMMAND --help' describes a command.\n";
#else
constexpr char kUsage[] =
    "usage: vemo COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info FILE [--json]            an image's size, bands, levels, format, CRS and the component's view\n"
    "  render FILE -o OUT [OPTIONS]  one view of an image at any size as PNG, JPEG, TIFF or BMP\n"
    "  sample [-o PATH] [--size N]   make the default pyramidal sample image\n"
    "  serve FILE... [OPTIONS]       Deep Zoom and IIIF tiles over HTTP, with a viewer page\n"
    "  tiles FILE OUTDIR [OPTIONS]   the whole tile pyramid as static files\n"
    "  pyramid FILE [-o OUT]         copy an image with the overviews it lacks\n"
    "\n"
    "'vemo COMMAND --help' describes a command.\n";
#endif

int Dispatch(int argc, char** argv) {
  if (argc < 2) throw vemo_cli::UsageError("no command given");
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const vemo_host::ComSession com;
  if (!com.ok()) throw vemo_cli::RunError("COM could not be initialised on this thread");
  if (std::strcmp(command, "info") == 0) return vemo_cli::RunInfo(argc, argv, 2);
  if (std::strcmp(command, "render") == 0) return vemo_cli::RunRender(argc, argv, 2);
#ifndef _WIN32
  if (std::strcmp(command, "sample") == 0) return vemo_cli::RunSample(argc, argv, 2);
  if (std::strcmp(command, "serve") == 0) return vemo_cli::RunServe(argc, argv, 2);
  if (std::strcmp(command, "tiles") == 0) return vemo_cli::RunTiles(argc, argv, 2);
  if (std::strcmp(command, "pyramid") == 0) return vemo_cli::RunPyramid(argc, argv, 2);
#endif
  throw vemo_cli::UsageError(std::string("unknown command '") + command + "'");
}

}  // namespace

#ifdef _WIN32
// The command line as UTF-8, like every string of the tool (paths reach LoadFile as UTF-16 through
// vemo_host): the ANSI argv would lose the characters its code page lacks.
std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return out;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), n, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    out.push_back(std::move(text));
  }
  LocalFree(wide);
  return out;
}
#endif

int main(int argc, char** argv) {
  try {
#ifdef _WIN32
    // PNG on stdout is binary; the arguments come as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (!arguments.empty()) {
      argc = static_cast<int>(arguments.size());
      argv = pointers.data();
    }
#endif
    return Dispatch(argc, argv);
  } catch (const vemo_cli::UsageError& e) {
    std::fprintf(stderr, "vemo: %s\nTry 'vemo --help' or 'vemo COMMAND --help'.\n", e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fputs("vemo: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemo: %s\n", e.what());
  } catch (...) {
    std::fputs("vemo: unexpected failure\n", stderr);
  }
  return 1;
}
