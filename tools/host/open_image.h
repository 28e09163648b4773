// Opening an image as a host does, with a message that tells the user what went wrong: the file,
// or the decoding component. Failures throw std::runtime_error (std::bad_alloc without memory).
#pragma once

#include "host.h"

#include <string>

namespace vemo_host {

// Why a file did not open, "cannot open PATH: reason" with the component's reason (no such
// file, permission denied, not an image, ...), or that the component is missing. Always throws.
[[noreturn]] void ThrowOpenFailure(const std::string& path);

// LoadFile into `reader`; a file, or a page or subdataset of one in GDAL's syntax.
void OpenImage(Reader& reader, const std::string& path);

}  // namespace vemo_host
