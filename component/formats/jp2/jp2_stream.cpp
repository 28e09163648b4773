#include "jp2_stream.h"

#include "formats/common/file_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vemo::jp2 {
namespace {

// Small chunks: OpenJPEG refills a buffer of this size at every tile-part header it hops over
// on its way to the tiles of an area (hundreds in a large file), while it reads a tile's data
// straight into its own memory: with 1 KiB a strongly reduced tile decodes in a third of the
// time it takes with 32 KiB.
constexpr OPJ_SIZE_T kChunkBytes = 1024;

struct FileCursor : StreamCursor {
  int fd = -1;
};

FileCursor* AsFile(void* user) { return static_cast<FileCursor*>(static_cast<StreamCursor*>(user)); }

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
  FileCursor* cursor = AsFile(user);
  if (cursor->position >= cursor->size) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t got = component::ReadAt(cursor->fd, cursor->position, buffer, bytes);
  if (got == 0) return static_cast<OPJ_SIZE_T>(-1);
  cursor->position += static_cast<uint64_t>(got);
  return static_cast<OPJ_SIZE_T>(got);
}

void FreeFile(void* user) { delete AsFile(user); }

struct MemoryCursor : StreamCursor {
  std::vector<unsigned char> bytes;
};

MemoryCursor* AsMemory(void* user) { return static_cast<MemoryCursor*>(static_cast<StreamCursor*>(user)); }

OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T bytes, void* user) {
  MemoryCursor* cursor = AsMemory(user);
  if (cursor->position >= cursor->size) return static_cast<OPJ_SIZE_T>(-1);
  const auto got = static_cast<std::size_t>(std::min<uint64_t>(bytes, cursor->size - cursor->position));
  std::memcpy(buffer, cursor->bytes.data() + cursor->position, got);
  cursor->position += got;
  return static_cast<OPJ_SIZE_T>(got);
}

void FreeMemory(void* user) { delete AsMemory(user); }

OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user) {
  auto* cursor = static_cast<StreamCursor*>(user);
  const auto target = static_cast<int64_t>(cursor->position) + bytes;
  if (target < 0) return -1;
  cursor->position = static_cast<uint64_t>(target);
  return bytes;
}

OPJ_BOOL Seek(OPJ_OFF_T position, void* user) {
  auto* cursor = static_cast<StreamCursor*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > cursor->size) return OPJ_FALSE;
  cursor->position = static_cast<uint64_t>(position);
  return OPJ_TRUE;
}

}  // namespace

opj_stream_t* NewCursorStream(StreamCursor* cursor, opj_stream_read_fn read, opj_stream_free_user_data_fn release) {
  opj_stream_t* stream = opj_stream_create(kChunkBytes, OPJ_TRUE);
  if (stream == nullptr) {
    release(cursor);
    return nullptr;
  }
  opj_stream_set_user_data(stream, cursor, release);
  opj_stream_set_user_data_length(stream, cursor->size);
  opj_stream_set_read_function(stream, read);
  opj_stream_set_skip_function(stream, Skip);
  opj_stream_set_seek_function(stream, Seek);
  return stream;
}

opj_stream_t* NewMemoryStream(std::vector<unsigned char> bytes) {
  auto* cursor = new (std::nothrow) MemoryCursor;
  if (cursor == nullptr) return nullptr;
  cursor->size = bytes.size();
  cursor->bytes = std::move(bytes);
  return NewCursorStream(cursor, ReadMemory, FreeMemory);
}

opj_stream_t* NewFileStream(int fd, uint64_t size) {
  auto* cursor = new (std::nothrow) FileCursor;
  if (cursor == nullptr) return nullptr;
  cursor->fd = fd;
  cursor->size = size;
  return NewCursorStream(cursor, Read, FreeFile);
}

}  // namespace vemo::jp2
