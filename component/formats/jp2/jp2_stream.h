// OpenJPEG read streams over one open file: each stream keeps its own position and reads with
// pread, so the streams of many threads share the descriptor of one source.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::jp2 {

// Where a stream stands in the bytes it serves: the first part of every stream's user data.
struct StreamCursor {
  uint64_t size = 0;
  uint64_t position = 0;
};

// A stream over `cursor`'s bytes that reads with `read`, skips and seeks by moving the cursor,
// and frees the cursor with `release`; null, with the cursor released, when memory is short.
opj_stream_t* NewCursorStream(StreamCursor* cursor, opj_stream_read_fn read, opj_stream_free_user_data_fn release);

// A stream over `bytes`, or null when memory is short.
opj_stream_t* NewMemoryStream(std::vector<unsigned char> bytes);

// A stream over the `size` bytes of the file open as `fd`, or null when memory is short.
opj_stream_t* NewFileStream(int fd, uint64_t size);

}  // namespace vemo::jp2
