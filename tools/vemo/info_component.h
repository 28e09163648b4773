// The component's side of `vemo info`: names for its description's codes, and its report of
// the formats it tried (tools/host/diagnostics.h).
#pragma once

#include "component/image_component.h"

#include <string>
#include <vector>

namespace vemo_cli {

// "RGB", "grey", "N bands" or "code N".
std::string ColourModelName(const ImageDescription& d);

// The capability flags' names, each once, in bit order ("set-region", ...).
std::vector<std::string> FlagNames(uint32_t flags);

// One line of the report: "jp2: declined: not a JPEG 2000 file", "tiff: opened".
struct FormatTried {
  std::string format;
  bool opened;
  std::string reason;  // why it declined; "" when it opened
};
std::vector<FormatTried> ParseOpenReport(const std::string& report);

// The format that opened the file: the backend the component reads it with; "" when none did.
std::string Backend(const std::vector<FormatTried>& tried);

}  // namespace vemo_cli
