// The viewer's command line: vemo-view FILE [--size WxH] [--center X,Y] [--level K]
// [--snapshot OUT.png|OUT.bmp].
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
    "usage: vemo-view FILE [--size WxH] [--center X,Y] [--level K] [--snapshot OUT.png|OUT.bmp]\n"
    "\n"
    "Shows FILE in a window, fitted. Drag with the mouse to pan; the mouse wheel and + / - zoom\n"
    "about the cursor by powers of two; the arrow keys pan; Home fits the whole image again;\n"
    "q or Escape quits. Views are decoded off the window's thread: until a view arrives the\n"
    "window shows the frames it has, scaled, with a small yellow square at its top-right corner.\n"
    "\n"
    "  --size WxH          the window's size in pixels (default: 1024x768)\n"
    "  --center X,Y        the view's centre in full-resolution pixels (default: the image's)\n"
    "  --level K           zoom level: K <= 0 shows the image at 2^K, K >= 1 at 2^(K-1)\n"
    "                      (default: the largest level at which the whole image fits)\n"
    "  --snapshot OUT      writes the frame the window would first show, as PNG or BMP by the\n"
    "                      name's extension (.png, .bmp), and opens no window\n";

enum class SnapshotFormat { Png, Bmp };

// The format named by a file name's extension (.png or .bmp, any case); nothing for another.
std::optional<SnapshotFormat> SnapshotFormatOf(const std::string& path);

struct Options {
  bool help = false;
  std::string file;
  int width = 1024;
  int height = 768;
  std::optional<double> centreX;
  std::optional<double> centreY;
  std::optional<int> level;
  std::optional<std::string> snapshot;
  SnapshotFormat snapshotFormat = SnapshotFormat::Png;
};

// Throws UsageError for anything it does not take.
Options ParseOptions(int argc, char** argv);

}  // namespace vemo_viewer
