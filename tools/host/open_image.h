// Opening an image as a host does, with a message that tells the user what went wrong: the file,
// or the decoding component. Failures throw std::runtime_error (std::bad_alloc without memory).
#pragma once

#include "host.h"

#include <string>

namespace vemo_host {

// Throws unless `path` names an existing regular file.
void RequireFile(const std::string& path);

// Why an existing file did not open: the component is missing, or the file is not an image it
// reads. Always throws.
[[noreturn]] void ThrowOpenFailure(const std::string& path);

// RequireFile, then LoadFile into `reader`.
void OpenImage(Reader& reader, const std::string& path);

}  // namespace vemo_host
