#include "core/local_file.h"

#include "core/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemo::component {
namespace {

// The errors a user meets most, in plain words; others as the system words them.
bool FailFromErrno(int error) {
  if (error == ENOENT || error == ENOTDIR) return Fail("no such file");
  if (error == EACCES) return Fail("permission denied");
  return Fail("%s", std::strerror(error));
}

}  // namespace

bool IsReadableLocalFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return Fail("no path");
  struct stat info {};
  if (stat(path, &info) != 0) return FailFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return Fail("a folder, not a regular file");
  if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
  if (info.st_size == 0) return Fail("the file is empty");
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(errno);
  close(fd);
  return true;
}

std::size_t ReadFileHead(const char* path, unsigned char* out, std::size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return done;
}

}  // namespace vemo::component
