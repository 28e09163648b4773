// The opener's IImageCatalog answers, from the format table: the formats and the kinds of file
// each reads, and the pages and subdatasets of a file.
#pragma once

#include <windows.h>

#include <string>

namespace vemo::component {

// "name<TAB>accepts" per format, each followed by "<TAB>kind" lines from its `kinds`.
std::string FormatLines();

// The pages and subdatasets of `path`, from the first format that lists them; S_OK, or a
// failure code with this thread's reason set.
HRESULT SubimageLines(const char* path, std::string* lines);

// Copies `text` into `out`, cut to fit `size` bytes: S_OK when whole, S_FALSE when cut.
HRESULT CopyWhole(const std::string& text, char* out, int32_t size);

}  // namespace vemo::component
