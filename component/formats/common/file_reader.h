// Reading a file at explicit offsets (pread), so that any number of threads and decoder cursors
// read one descriptor at once with no shared position. The direct backends read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemo::component {

// Reads up to `bytes` at `offset` of the file open as `fd`: fewer only at its end or on an error.
std::size_t ReadAt(int fd, uint64_t offset, void* out, std::size_t bytes);

// Reads exactly `bytes` at `offset`; false at the file's end or on an error.
bool ReadExactly(int fd, uint64_t offset, void* out, std::size_t bytes);

// A regular file opened read-only, with its size, closed when it goes.
class LocalFile {
 public:
  // Null, with this thread's reason set, when it cannot be opened.
  static std::unique_ptr<LocalFile> Open(const char* path);
  ~LocalFile();
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  LocalFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  const int fd_;
  const uint64_t size_;
};

}  // namespace vemo::component
