#include "formats/common/file_reader.h"

#include "core/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace vemo::component {

std::size_t ReadAt(int fd, uint64_t offset, void* out, std::size_t bytes) {
  auto* p = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fd, p + done, bytes - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ReadExactly(int fd, uint64_t offset, void* out, std::size_t bytes) {
  return ReadAt(fd, offset, out, bytes) == bytes;
}

std::unique_ptr<LocalFile> LocalFile::Open(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot open the file: %s", std::strerror(errno));
    return nullptr;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    Fail("not a regular file");
    return nullptr;
  }
  std::unique_ptr<LocalFile> file(new (std::nothrow) LocalFile(fd, static_cast<uint64_t>(status.st_size)));
  if (!file) {
    close(fd);
    Fail("out of memory");
  }
  return file;
}

LocalFile::~LocalFile() { close(fd_); }

}  // namespace vemo::component
