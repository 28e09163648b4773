#include "formats/common/file_reader.h"

#include "core/file_io.h"
#include "core/reason.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace vemo::component {

std::size_t ReadAt(int fd, uint64_t offset, void* out, std::size_t bytes) {
  auto* p = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < bytes) {
    const long long got = ReadAtOffset(fd, p + done, bytes - done, offset + done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ReadExactly(int fd, uint64_t offset, void* out, std::size_t bytes) {
  return ReadAt(fd, offset, out, bytes) == bytes;
}

std::unique_ptr<LocalFile> LocalFile::Open(const char* path) {
  const int fd = OpenForReading(path);
  if (fd < 0) {
    Fail("cannot open the file: %s", std::strerror(errno));
    return nullptr;
  }
  uint64_t size = 0;
  if (!RegularFileSize(fd, &size)) {
    CloseFile(fd);
    Fail("not a regular file");
    return nullptr;
  }
  std::unique_ptr<LocalFile> file(new (std::nothrow) LocalFile(fd, size));
  if (!file) {
    CloseFile(fd);
    Fail("out of memory");
  }
  return file;
}

LocalFile::~LocalFile() { CloseFile(fd_); }

}  // namespace vemo::component
