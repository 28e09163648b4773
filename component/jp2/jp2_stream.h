// OpenJPEG read streams over one open file: each stream keeps its own position and reads with
// pread, so the streams of many threads share the descriptor of one source.
#pragma once

#include <openjpeg.h>

#include <cstdint>

namespace vemo::jp2 {

// A stream over the `size` bytes of the file open as `fd`, or null when memory is short.
opj_stream_t* NewFileStream(int fd, uint64_t size);

}  // namespace vemo::jp2
