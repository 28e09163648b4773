#include "info_component.h"

#include <algorithm>

namespace vemo_cli {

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

std::vector<std::string> FlagNames(uint32_t flags) {
  struct Named {
    uint32_t bit;
    const char* name;
  };
  static const Named kNames[] = {{CapSetRegion, "set-region"},
                                 {CapMagPowerOfTwo, "magnification-power-of-two"},
                                 {CapMagAny, "magnification-any"},
                                 {CapUnclipped, "unclipped"}};
  std::vector<std::string> names;
  for (const Named& n : kNames) {
    if ((flags & n.bit) != 0) names.emplace_back(n.name);
  }
  return names;
}

std::vector<FormatTried> ParseOpenReport(const std::string& report) {
  std::vector<FormatTried> tried;
  for (size_t at = 0; at < report.size();) {
    const size_t end = std::min(report.find('\n', at), report.size());
    const std::string line = report.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    FormatTried t{line.substr(0, colon), false, ""};
    const std::string outcome = line.substr(colon + 2);
    t.opened = outcome == "opened";
    if (!t.opened) t.reason = outcome.rfind("declined: ", 0) == 0 ? outcome.substr(10) : outcome;
    tried.push_back(std::move(t));
  }
  return tried;
}

std::string Backend(const std::vector<FormatTried>& tried) {
  for (const FormatTried& t : tried) {
    if (t.opened) return t.format;
  }
  return "";
}

}  // namespace vemo_cli
