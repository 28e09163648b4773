// `vemo info FILE`: what the decoding component reports about an image, and its stored levels.
#include "args.h"
#include "catalog.h"
#include "commands.h"
#include "diagnostics.h"
#include "info_component.h"
#include "info_json.h"
#include "info_text.h"
#include "open_image.h"
#include "pyramid.h"

#include "component/image_component.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vemo_cli {

namespace {

constexpr char kUsage[] =
    "usage: vemo info FILE [--json]\n"
    "       vemo info --formats\n"
    "\n"
    "Prints what the image decoding component reports about FILE: its size, bands, bit depth,\n"
    "colour model, the range deeper samples are stretched from for display, magnification range\n"
    "and capability flags, which of its formats read the file\n"
    "and why the ones before it declined, the resolution levels stored in the file, and its pages\n"
    "or subdatasets, each opened by the name listed (vemo info 'GTIFF_DIR:2:scan.tif'); and what\n"
    "GDAL says of the file, in gdalinfo's order: driver, CRS, geotransform, compression, layout,\n"
    "band types, colour interpretation, nodata, colour table, ICC profile.\n"
    "\n"
    "  --json      all of it as one JSON object (the schema is in docs/tools.md)\n"
    "  --formats   list the formats that open, with GDAL's drivers (short and long names)\n";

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
  const HRESULT opened = opener->Open(vemo_host::ComponentPath(path).c_str(), 0, &source);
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

// Tab-separated lines as aligned columns, each line indented by `indent` spaces.
void PrintColumns(const std::string& lines, int indent) {
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> widths;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    std::vector<std::string>& row = rows.emplace_back();
    for (size_t field = at; field <= end;) {
      const size_t tab = std::min(lines.find('\t', field), end);
      row.push_back(lines.substr(field, tab - field));
      if (widths.size() < row.size()) widths.push_back(0);
      widths[row.size() - 1] = std::max(widths[row.size() - 1], row.back().size());
      field = tab + 1;
    }
    at = end + 1;
  }
  for (const auto& row : rows) {
    std::string text(static_cast<size_t>(indent), ' ');
    for (size_t i = 0; i < row.size(); ++i) {
      text += row[i];
      if (i + 1 < row.size()) text += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    std::printf("%s\n", text.c_str());
  }
}

int PrintFormats() {
  const std::string formats = vemo_host::ComponentFormats();
  if (formats.empty()) throw RunError("the decoding component could not be asked for its formats");
  std::printf("formats that open, in the order they are tried, with the kinds of file each reads:\n");
  // A format's line, then its kinds' lines, which begin with a tab, as columns of their own.
  std::string kinds;
  for (size_t at = 0; at < formats.size();) {
    const size_t end = std::min(formats.find('\n', at), formats.size());
    const std::string line = formats.substr(at, end - at);
    at = end + 1;
    if (line[0] == '\t') {
      kinds += line.substr(1) + "\n";
      continue;
    }
    PrintColumns(kinds, 6);
    kinds.clear();
    const size_t tab = line.find('\t');
    std::printf("  %s: %s\n", line.substr(0, tab).c_str(), line.substr(tab + 1).c_str());
  }
  PrintColumns(kinds, 6);
  return 0;
}

// The file's pages or subdatasets, by the names that open them.
void PrintSubimages(const std::string& lines) {
  if (lines.empty()) return;
  std::printf("subdatasets:    %zu\n", static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')));
  PrintColumns(lines, 2);
}

}  // namespace

int RunInfo(int argc, char** argv, int first) {
  ArgReader args(argc, argv, first);
  std::string path;
  bool formats = false;
  bool json = false;
  while (auto arg = args.Next()) {
    if (args.Is("--help") || args.Is("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Is("--formats")) {
      formats = true;
      continue;
    }
    if (args.Is("--json")) {
      json = true;
      continue;
    }
    if (args.IsOption()) throw UsageError("unknown option " + args.OptionName() + " for 'info'");
    if (!path.empty()) throw UsageError("'info' takes one FILE");
    path = *arg;
  }
  if (formats) {
    if (!path.empty()) throw UsageError("'info --formats' takes no FILE");
    return PrintFormats();
  }
  if (path.empty()) throw UsageError("'info' needs a FILE");

  // A container of subdatasets does not open itself: its list says what does.
  const std::string subimages = vemo_host::ComponentSubimages(path).value_or("");
  ImageDescription d{};
  try {
    d = Describe(path);
  } catch (const std::exception&) {
    PrintSubimages(subimages);
    throw;
  }
  const std::string report = vemo_host::ComponentOpenReport();
  const std::string stretch = vemo_host::ComponentStretch();
  const std::optional<FileFacts> facts = ReadFileFacts(path);
  if (json) {
    std::printf("%s\n",
                InfoJson({path, d, ParseOpenReport(report), facts, PyramidLevels(path), stretch, subimages}).c_str());
    return 0;
  }
  std::printf("file:           %s\n", path.c_str());
  PrintDriverLine(facts, Backend(ParseOpenReport(report)));
  std::printf("size:           %d x %d pixels\n", d.width, d.height);
  std::printf("bands:          %d\n", d.bandCount);
  std::printf("bit depth:      %d bits per sample\n", d.bitsPerSample);
  std::printf("colour model:   %s (%d)\n", ColourModelName(d).c_str(), d.colourModel);
  std::printf("display range:  %s\n", stretch.empty() ? "8-bit samples, shown as they are" : stretch.c_str());
  std::printf("magnification:  %g to %g\n", d.minMagnification, d.maxMagnification);
  std::string flags;
  for (const std::string& name : FlagNames(d.flags)) flags += (flags.empty() ? "" : ", ") + name;
  std::printf("capabilities:   0x%02X (%s)\n", d.flags, flags.empty() ? "none" : flags.c_str());
  // The component's line per format tried, the one that opened the file last.
  std::printf("formats tried:\n");
  for (size_t at = 0; at < report.size();) {
    const size_t end = std::min(report.find('\n', at), report.size());
    std::printf("  %s\n", report.substr(at, end - at).c_str());
    at = end + 1;
  }
  PrintFileFacts(facts);
  const auto levels = PyramidLevels(path);
  if (levels.empty()) {
    std::printf("pyramid levels: unknown\n");
  } else {
    std::printf("pyramid levels: %zu\n", levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      std::printf("  %zu: %d x %d\n", i, levels[i].first, levels[i].second);
    }
  }
  PrintSubimages(subimages);
  return 0;
}

}  // namespace vemo_cli
