// A BGR picture as PNG bytes, the one PNG encoder of the tools (files, stdout, HTTP responses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemo_host {

// `width` x `height` pixels of 3 bytes (B, G, R). `top` is the picture's top row; each next
// row lies `stride` bytes further on, so a negative stride reads a bottom-up bitmap in place.
// Throws std::runtime_error with libpng's message when it cannot encode.
std::string EncodePng(const uint8_t* top, int width, int height, std::ptrdiff_t stride);

}  // namespace vemo_host
