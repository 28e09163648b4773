// The resolution levels stored in an image file, as GDAL reports them: the full size first,
// then each overview. The library's exports do not expose these.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vemo_cli {

// Width and height of each stored level; empty when GDAL cannot open the file.
std::vector<std::pair<int, int>> PyramidLevels(const std::string& path);

}  // namespace vemo_cli
