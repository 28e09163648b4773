// The few calls on files that differ between POSIX and Windows, so the rest of the component
// reads files one way: open read-only, positioned reads that share no file position (pread, or
// ReadFile with an offset), the size of a regular file, close.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemo::component {

// A descriptor open for reading (binary, not inherited), or -1 with errno set.
int OpenForReading(const char* path);

// Up to `bytes` at `offset`: fewer only at the file's end or on an error (then -1 when none).
long long ReadAtOffset(int fd, void* out, std::size_t bytes, uint64_t offset);

// The size of the regular file open as fd; false (errno set) when it is not one or on an error.
bool RegularFileSize(int fd, uint64_t* size);

void CloseFile(int fd);

}  // namespace vemo::component
