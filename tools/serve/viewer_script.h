// OpenSeadragon's openseadragon.min.js, copied into the program when it was built (from the npm
// package, tools/serve/web); empty when npm was missing then.
#pragma once

#include <string_view>

namespace vemo_serve {

std::string_view ViewerScript();

}  // namespace vemo_serve
