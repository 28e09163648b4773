// What the decoding component can open, through its catalogue interface
// (component/image_catalog.h): for `vemo info`, which lists it; the library never asks.
#pragma once

#include <optional>
#include <string>

namespace vemo_host {

// The component's formats: "name<TAB>what it reads" lines, each followed by
// "<TAB>short<TAB>long name" lines of the kinds of file it reads; "" when it cannot be asked.
std::string ComponentFormats();

// The pages and subdatasets of the file, "name<TAB>description" lines ("" for none); nothing
// when the component cannot open the file or be asked.
std::optional<std::string> ComponentSubimages(const std::string& path);

}  // namespace vemo_host
