#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vemo::component {

#ifdef _WIN32

// The path is in the ANSI code page, as the library hands it on; the C runtime opens it so.
int OpenForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

// ReadFile with an OVERLAPPED offset reads at that offset whatever the handle's position, so
// threads sharing the descriptor do not disturb one another.
long long ReadAtOffset(int fd, void* out, std::size_t bytes, uint64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD ask = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
  DWORD got = 0;
  if (!ReadFile(handle, out, ask, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return got;
}

bool RegularFileSize(int fd, uint64_t* size) {
  struct _stat64 status {};
  if (_fstat64(fd, &status) != 0) return false;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) {
    errno = EINVAL;
    return false;
  }
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

void CloseFile(int fd) { _close(fd); }

#else

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

long long ReadAtOffset(int fd, void* out, std::size_t bytes, uint64_t offset) {
  for (;;) {
    const ssize_t got = pread(fd, out, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool RegularFileSize(int fd, uint64_t* size) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

void CloseFile(int fd) { close(fd); }

#endif

}  // namespace vemo::component
