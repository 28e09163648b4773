// `vemo info --json`: one JSON object of the component's description, the formats it tried and
// GDAL's facts about the file. Its schema is in docs/tools.md.
#pragma once

#include "component/image_component.h"
#include "info_component.h"
#include "info_facts.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemo_cli {

struct InfoReport {
  std::string file;
  ImageDescription description;
  std::vector<FormatTried> formatsTried;
  std::optional<FileFacts> facts;
  std::vector<std::pair<int, int>> levels;  // stored levels, full size first
  std::string displayRange;                  // the component's text; empty for 8-bit samples
  std::string subimages;                     // "name\tdescription" lines, as the component lists them
};

std::string InfoJson(const InfoReport& report);

}  // namespace vemo_cli
