// The viewer's command line: vemo-view FILE [--size WxH] [--center X,Y] [--level K]
// [--snapshot OUT.bmp].
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vemo_viewer {

// Bad usage: the program exits with 2 and points at --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr char kUsage[] =
    "usage: vemo-view FILE [--size WxH] [--center X,Y] [--level K] [--snapshot OUT.bmp]\n"
    "\n"
    "Shows FILE in a window, fitted. Drag with the mouse to pan; the mouse wheel and + / - zoom\n"
    "about the cursor by powers of two; the arrow keys pan; Home fits the whole image again;\n"
    "q or Escape quits.\n"
    "\n"
    "  --size WxH          the window's size in pixels (default: 1024x768)\n"
    "  --center X,Y        the view's centre in full-resolution pixels (default: the image's)\n"
    "  --level K           zoom level: K <= 0 shows the image at 2^K, K >= 1 at 2^(K-1)\n"
    "                      (default: the largest level at which the whole image fits)\n"
    "  --snapshot OUT.bmp  writes the frame the window would first show as a BMP, and opens no\n"
    "                      window\n";

struct Options {
  bool help = false;
  std::string file;
  int width = 1024;
  int height = 768;
  std::optional<double> centreX;
  std::optional<double> centreY;
  std::optional<int> level;
  std::optional<std::string> snapshot;
};

// Throws UsageError for anything it does not take.
Options ParseOptions(int argc, char** argv);

}  // namespace vemo_viewer
