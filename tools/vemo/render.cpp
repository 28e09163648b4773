// `vemo render FILE -o OUT`: one bitmap from GetBitmap, written as PNG or BMP.
#include "args.h"
#include "diagnostics.h"
#include "commands.h"
#include "image_write.h"
#include "open_image.h"
#include "output_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo render FILE -o OUT.png|OUT.bmp [--rect X,Y,W,H] [--level K]\n"
    "\n"
    "Renders one view of FILE through the library's GetBitmap and writes it as PNG or BMP,\n"
    "chosen by the output's extension.\n"
    "\n"
    "  -o, --output OUT   the file to write; it appears only once complete\n"
    "  --rect X,Y,W,H     the rectangle in full-resolution pixels (default: the whole image)\n"
    "  --level K          zoom level: K <= 0 shows the image at 2^K, K >= 1 at 2^(K-1)\n"
    "                     (default: the largest level <= 0 that fits the rectangle in 1024 pixels)\n"
    "\n"
    "The output measures floor(W x m) by floor(H x m) pixels at magnification m.\n";

constexpr int kFitPixels = 1024;
constexpr int kMinLevel = -60;
constexpr int kMaxLevel = 60;

// The largest level at or below 0 that brings the rectangle's longer side to kFitPixels or less.
int FitLevel(const Rect& rect) {
  const int longer = std::max(rect.width, rect.height);
  int level = 0;
  while (level > kMinLevel && longer * vemo_host::MagnificationOfLevel(level) > kFitPixels) --level;
  return level;
}

struct RenderOptions {
  std::string file;
  std::string output;
  std::optional<Rect> rect;
  std::optional<int> level;
};

}  // namespace

int RunRender(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  RenderOptions o;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("-o") || args.Is("--output")) {
      o.output = args.Value();
    } else if (args.Is("--rect")) {
      o.rect = ParseRect(args.Value());
    } else if (args.Is("--level")) {
      o.level = ParseInt(args.Value(), "--level", kMinLevel, kMaxLevel);
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'render'");
    } else if (o.file.empty()) {
      o.file = *arg;
    } else {
      throw UsageError("'render' takes one FILE");
    }
  }
  if (o.file.empty()) throw UsageError("'render' needs a FILE");
  if (o.output.empty()) throw UsageError("'render' needs -o OUT.png or -o OUT.bmp");
  const ImageFormat format = FormatOf(o.output);

  vemo_host::Reader reader;
  vemo_host::OpenImage(reader, o.file);
  const Rect rect = o.rect.value_or(Rect{0, 0, reader.width(), reader.height()});
  if (rect.width < 1 || rect.height < 1) throw RunError(o.file + ": the image is empty");
  const int level = o.level.value_or(FitLevel(rect));

  const vemo_host::BitmapSize size = vemo_host::BitmapSizeAt(rect.width, rect.height, level);
  if (size.scaledWidth < 1 || size.scaledHeight < 1) {
    throw RunError("at level " + std::to_string(level) + " the rectangle is smaller than one pixel");
  }
  if (size.dibWidth > INT_MAX / 3 || size.scaledHeight > INT_MAX / (size.dibWidth * 3)) {
    throw RunError("a view of " + std::to_string(size.scaledWidth) + " x " + std::to_string(size.scaledHeight) +
                   " pixels is too large for one bitmap: choose a lower level or a smaller --rect");
  }

  const vemo_host::Bitmap bitmap(GetBitmap(reader.handle(), rect.x, rect.y, rect.width, rect.height, level));
  if (!bitmap.valid()) {
    const std::string reason = vemo_host::ComponentReason();
    throw RunError(o.file + ": the view could not be rendered: " +
                   (reason.empty() ? "the decoding component failed" : reason));
  }

  // Parts of the view whose data did not decode show the background: the component says which.
  const std::string damage = vemo_host::ComponentReason();
  if (!damage.empty()) std::fprintf(stderr, "vemo: warning: %s: %s\n", o.file.c_str(), damage.c_str());

  OutputFile out(o.output);
  WriteImage(bitmap, static_cast<int>(size.scaledWidth), static_cast<int>(size.scaledHeight), format, out.temp());
  out.Commit();
  std::printf("%s: %lld x %lld pixels at level %d\n", o.output.c_str(), static_cast<long long>(size.scaledWidth),
              static_cast<long long>(size.scaledHeight), level);
  return 0;
}

}  // namespace vemo_cli
