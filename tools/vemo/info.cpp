// `vemo info FILE`: what the decoding component reports about an image, and its stored levels.
#include "args.h"
#include "diagnostics.h"
#include "commands.h"
#include "open_image.h"
#include "pyramid.h"

#include "component/image_component.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo info FILE\n"
    "\n"
    "Prints what the image decoding component reports about FILE: its size, bands, bit depth,\n"
    "colour model, the range deeper samples are stretched from for display, magnification range\n"
    "and capability flags, which of its formats read the file\n"
    "and why the ones before it declined, and the resolution levels stored in the file.\n";

// The component's description of the file, through the same COM calls the library makes.
ImageDescription Describe(const std::string& path) {
  IImageOpener* opener = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                              reinterpret_cast<void**>(&opener))) ||
      opener == nullptr) {
    if (opener != nullptr) opener->Release();
    vemo_host::ThrowOpenFailure(path);
  }
  IImageSource* source = nullptr;
  const HRESULT opened = opener->Open(path.c_str(), 0, &source);
  opener->Release();
  if (FAILED(opened) || source == nullptr) {
    if (source != nullptr) source->Release();
    vemo_host::ThrowOpenFailure(path);
  }
  ImageDescription description{};
  const HRESULT described = source->GetDescription(&description);
  source->Release();
  if (FAILED(described)) throw RunError(path + ": the decoding component could not describe it");
  return description;
}

std::string ColourModelName(const ImageDescription& d) {
  switch (d.colourModel) {
    case ColourModelRgb:
      return "RGB";
    case ColourModelGrey:
      return "grey";
    case ColourModelBands:
      return std::to_string(d.bandCount) + " bands";
    default:
      return "code " + std::to_string(d.colourModel);
  }
}

std::string FlagNames(uint32_t flags) {
  struct Named {
    uint32_t bit;
    const char* name;
  };
  static const Named kNames[] = {{CapSetRegion, "set-region"},
                                 {CapMagPowerOfTwo, "magnification-power-of-two"},
                                 {CapMagAny, "magnification-any"},
                                 {CapUnclipped, "unclipped"}};
  std::string names;
  for (const Named& n : kNames) {
    if ((flags & n.bit) == 0) continue;
    names += names.empty() ? "" : ", ";
    names += n.name;
  }
  return names.empty() ? "none" : names;
}

}  // namespace

int RunInfo(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  std::string path;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.IsOption()) throw UsageError("unknown option " + args.OptionName() + " for 'info'");
    if (!path.empty()) throw UsageError("'info' takes one FILE");
    path = *arg;
  }
  if (path.empty()) throw UsageError("'info' needs a FILE");
  vemo_host::RequireFile(path);

  const ImageDescription d = Describe(path);
  const std::string report = vemo_host::ComponentOpenReport();
  const std::string stretch = vemo_host::ComponentStretch();
  std::printf("file:           %s\n", path.c_str());
  std::printf("size:           %d x %d pixels\n", d.width, d.height);
  std::printf("bands:          %d\n", d.bandCount);
  std::printf("bit depth:      %d bits per sample\n", d.bitsPerSample);
  std::printf("colour model:   %s (%d)\n", ColourModelName(d).c_str(), d.colourModel);
  std::printf("display range:  %s\n", stretch.empty() ? "8-bit samples, shown as they are" : stretch.c_str());
  std::printf("magnification:  %g to %g\n", d.minMagnification, d.maxMagnification);
  std::printf("capabilities:   0x%02X (%s)\n", d.flags, FlagNames(d.flags).c_str());
  // The component's line per format tried, the one that opened the file last.
  std::printf("formats tried:\n");
  for (size_t at = 0; at < report.size();) {
    const size_t end = std::min(report.find('\n', at), report.size());
    std::printf("  %s\n", report.substr(at, end - at).c_str());
    at = end + 1;
  }
  const auto levels = PyramidLevels(path);
  if (levels.empty()) {
    std::printf("pyramid levels: unknown\n");
  } else {
    std::printf("pyramid levels: %zu\n", levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      std::printf("  %zu: %d x %d\n", i, levels[i].first, levels[i].second);
    }
  }
  return 0;
}

}  // namespace vemo_cli
