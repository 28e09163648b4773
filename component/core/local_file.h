// The files the component opens: local, regular and readable. GDAL's virtual file systems and
// driver-prefixed names are not files, so they never pass.
#pragma once

#include <cstddef>

namespace vemo::component {

// True when path names an existing, non-empty regular file that this process may read; false,
// with this thread's reason set, otherwise.
bool IsReadableLocalFile(const char* path);

// Reads up to `size` bytes from the start of the file into `out`; how many it read.
std::size_t ReadFileHead(const char* path, unsigned char* out, std::size_t size);

}  // namespace vemo::component
