// `vemo render FILE -o OUT`: one view through GetBitmap, reduced to an exact size when asked,
// written as PNG, JPEG, TIFF or BMP (or PNG on stdout).
#include "args.h"
#include "commands.h"
#include "image_write.h"
#include "json_text.h"
#include "open_image.h"
#include "output_file.h"
#include "progress.h"
#include "reduce.h"
#include "render_plan.h"
#include "render_view.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include <unistd.h>

namespace vemo_cli {

namespace {

// The Windows build has no JPEG or TIFF writer.
#ifdef _WIN32
#define VEMO_RENDER_WRITES "PNG or BMP, chosen by the output's extension (.png, .bmp).\n"
#else
#define VEMO_RENDER_WRITES                                                   \
  "PNG, JPEG, TIFF or BMP, chosen by the output's extension (.png, .jpg/.jpeg,\n" \
  ".tif/.tiff, .bmp).\n"
#endif

constexpr char kUsage[] =
    "usage: vemo render FILE -o OUT [--rect X,Y,W,H] [--level K | --width N | --size WxH]\n"
    "                   [--quality Q] [--json]\n"
    "\n"
    "Renders one view of FILE through the library's GetBitmap and writes it as\n" VEMO_RENDER_WRITES
    "\n"
    "  -o, --output OUT   the file to write, or - for PNG on stdout; a file appears only once\n"
    "                     complete\n"
    "  --rect X,Y,W,H     the rectangle in full-resolution pixels (default: the whole image)\n"
    "  --level K          zoom level: K <= 0 shows the image at 2^K, K >= 1 at 2^(K-1)\n"
    "                     (default: the largest level <= 0 that fits the rectangle in 1024 pixels)\n"
    "  --width N          an output N pixels wide, its height keeping the rectangle's shape\n"
    "  --size WxH         an output of exactly W x H pixels\n"
    "  --quality Q        JPEG quality, 1 to 100 (default: 90)\n"
    "  --json             print what was rendered as one JSON object (to stderr with -o -)\n"
    "\n"
    "At a level the output measures floor(W x m) by floor(H x m) pixels at magnification m.\n"
    "For --width and --size the view is rendered at the smallest power-of-two magnification\n"
    "that is at least that size, then reduced to it by area averaging. A progress bar is drawn\n"
    "on stderr when it is a terminal and the render takes over a second.\n";

constexpr int kFitPixels = 1024;
constexpr int kMaxSide = 1 << 20;

struct Target {
  int width;
  int height;  // 0: keep the rectangle's shape
};

struct RenderOptions {
  std::string file;
  std::string output;
  std::optional<Rect> rect;
  std::optional<int> level;
  std::optional<Target> target;
  std::optional<int> quality;
  bool json = false;
  bool help = false;
};

Target ParseSize(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError("bad --size '" + text + "': expected WxH");
  return {ParseInt(text.substr(0, x), "--size W", 1, kMaxSide), ParseInt(text.substr(x + 1), "--size H", 1, kMaxSide)};
}

RenderOptions ParseOptions(ArgReader& args) {
  RenderOptions o;
  int sizeChoices = 0;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      o.help = true;
      return o;
    }
    if (args.Is("-o") || args.Is("--output")) {
      o.output = args.Value();
    } else if (args.Is("--rect")) {
      o.rect = ParseRect(args.Value());
    } else if (args.Is("--level")) {
      o.level = ParseInt(args.Value(), "--level", kMinLevel, kMaxLevel);
      ++sizeChoices;
    } else if (args.Is("--width")) {
      o.target = Target{ParseInt(args.Value(), "--width", 1, kMaxSide), 0};
      ++sizeChoices;
    } else if (args.Is("--size")) {
      o.target = ParseSize(args.Value());
      ++sizeChoices;
    } else if (args.Is("--quality")) {
      o.quality = ParseInt(args.Value(), "--quality", 1, 100);
    } else if (args.Is("--json")) {
      o.json = true;
    } else if (args.IsOption()) {
      throw UsageError("unknown option " + args.OptionName() + " for 'render'");
    } else if (o.file.empty()) {
      o.file = *arg;
    } else {
      throw UsageError("'render' takes one FILE");
    }
  }
  if (o.file.empty()) throw UsageError("'render' needs a FILE");
  if (o.output.empty()) throw UsageError("'render' needs -o OUT (a .png, .jpg, .tif or .bmp name, or -)");
  if (sizeChoices > 1) throw UsageError("--level, --width and --size choose the size: give one of them");
  return o;
}

bool Reduced(const vemo_host::BitmapSize& atLevel, const Picture& out) {
  return out.width != atLevel.scaledWidth || out.height != atLevel.scaledHeight;
}

std::string RenderJson(const RenderOptions& o, const Rect& rect, int level, const vemo_host::BitmapSize& atLevel,
                       const Picture& out,
                       ImageFormat format, int quality, int64_t milliseconds) {
  json::Object j;
  j.Add("file", json::String(o.file)).Add("output", json::String(o.output));
  j.Add("rect", json::Object()
                    .Add("x", json::Number(rect.x))
                    .Add("y", json::Number(rect.y))
                    .Add("width", json::Number(rect.width))
                    .Add("height", json::Number(rect.height))
                    .Text());
  j.Add("level", json::Number(level)).Add("magnification", json::Number(vemo_host::MagnificationOfLevel(level)));
  j.Add("level_size",
        json::Object()
            .Add("width", json::Number(atLevel.scaledWidth))
            .Add("height", json::Number(atLevel.scaledHeight))
            .Text());
  j.Add("width", json::Number(out.width)).Add("height", json::Number(out.height));
  j.Add("reduced", json::Bool(Reduced(atLevel, out)));
  j.Add("format", json::String(FormatName(format)));
  j.Add("quality", format == ImageFormat::Jpeg ? json::Number(quality) : std::string(json::kNull));
  j.Add("milliseconds", json::Number(milliseconds));
  return j.Text();
}

}  // namespace

int RunRender(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  const RenderOptions o = ParseOptions(args);
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const auto started = std::chrono::steady_clock::now();
  const bool toStdout = o.output == "-";
  const ImageFormat format = toStdout ? ImageFormat::Png : FormatOf(o.output);
#ifdef _WIN32
  if (format == ImageFormat::Jpeg || format == ImageFormat::Tiff) {
    throw UsageError("this Windows build writes PNG and BMP only: name a .png or .bmp output");
  }
#endif
  if (o.quality && format != ImageFormat::Jpeg) throw UsageError("--quality is for JPEG output only");
  // Binary bytes on a terminal would garble it: the standard refusal of image writers.
  if (toStdout && isatty(fileno(stdout)) != 0) {
    throw UsageError("-o - writes PNG to stdout, which is a terminal: redirect it or name a file");
  }

  vemo_host::Reader reader;
  vemo_host::OpenImage(reader, o.file);
  const Rect rect = o.rect.value_or(Rect{0, 0, reader.width(), reader.height()});
  if (rect.width < 1 || rect.height < 1) throw RunError(o.file + ": the image is empty");
  std::optional<Target> target = o.target;
  if (target && target->height == 0) target->height = HeightForWidth(rect.width, rect.height, target->width);
  int level = o.level.value_or(0);
  if (target) {
    level = LevelAtOrAbove(rect.width, rect.height, target->width, target->height);
  } else if (!o.level) {
    level = FitLevel(rect.width, rect.height, kFitPixels);
  }

  const vemo_host::BitmapSize size = vemo_host::BitmapSizeAt(rect.width, rect.height, level);
  if (size.scaledWidth < 1 || size.scaledHeight < 1) {
    throw RunError("at level " + std::to_string(level) + " the rectangle is smaller than one pixel");
  }
  if (size.dibWidth > INT_MAX / 3 || size.scaledHeight > INT_MAX / (size.dibWidth * 3)) {
    throw RunError("a view of " + std::to_string(size.scaledWidth) + " x " + std::to_string(size.scaledHeight) +
                   " pixels is too large for one bitmap: choose a lower level or a smaller --rect");
  }

  Picture rendered;
  std::string damage;
  {
    ProgressBar bar("rendering " + o.file);
    rendered = RenderView(reader, rect, level, [&bar](double done) { bar.Update(done); }, o.file, &damage);
  }
  // Parts of the view whose data did not decode show the background: the component says which.
  if (!damage.empty()) std::fprintf(stderr, "vemo: warning: %s: %s\n", o.file.c_str(), damage.c_str());
  const Picture out = target && (target->width != rendered.width || target->height != rendered.height)
                          ? AreaReduce(rendered.View(), target->width, target->height)
                          : std::move(rendered);
  const int quality = o.quality.value_or(kDefaultJpegQuality);
  if (toStdout) {
    WritePng(out.View(), stdout, "stdout");
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw RunError("cannot write stdout");
  } else {
    OutputFile file(PathFromUtf8(o.output));
    WriteImage(out.View(), format, quality, file.temp());
    file.Commit();
  }
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // stdout carries the picture itself with -o -.
  std::FILE* report = toStdout ? stderr : stdout;
  if (o.json) {
    std::fprintf(report, "%s\n",
                 RenderJson(o, rect, level, size, out, format, quality, static_cast<int64_t>(milliseconds)).c_str());
  } else {
    std::fprintf(report, "%s: %d x %d pixels at level %d%s\n", o.output.c_str(), out.width, out.height, level,
                 Reduced(size, out) ? ", reduced" : "");
  }
  return 0;
}

}  // namespace vemo_cli
