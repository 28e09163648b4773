#include "core/local_file.h"

#include "core/file_io.h"
#include "core/reason.h"

#include <sys/stat.h>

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
#ifdef _WIN32
  struct _stat64 info {};
  if (_stat64(path, &info) != 0) return FailFromErrno(errno);
#else
  struct stat info {};
  if (stat(path, &info) != 0) return FailFromErrno(errno);
#endif
  if (S_ISDIR(info.st_mode)) return Fail("a folder, not a regular file");
  if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
  if (info.st_size == 0) return Fail("the file is empty");
  const int fd = OpenForReading(path);
  if (fd < 0) return FailFromErrno(errno);
  CloseFile(fd);
  return true;
}

std::size_t ReadFileHead(const char* path, unsigned char* out, std::size_t size) {
  const int fd = OpenForReading(path);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const long long n = ReadAtOffset(fd, out + done, size - done, done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  CloseFile(fd);
  return done;
}

}  // namespace vemo::component
