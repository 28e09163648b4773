// The formats the component reads, as one table: the opener tries the entries in order, and
// each either opens the file or declines with a reason (core/reason.h), so it is always known
// which format serves a file and why the others did not. The table is defined in formats/.
#pragma once

#include "core/raster_backend.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace vemo::component {

// What the entries of one open share.
struct OpenContext {
  const char* path = nullptr;
  // The path is a page or subdataset of a file in GDAL's syntax (core/dataset_name.h), which
  // only GDAL reads; the head is then empty.
  bool subdataset = false;
  // The file's first bytes, for cheap checks of its kind before a library is asked.
  unsigned char head[16] = {};
  std::size_t headBytes = 0;
  // A backend that an entry opened to check the file and then declined to serve it through,
  // for a later entry that reads the file that way to take instead of opening it again.
  std::unique_ptr<RasterBackend> checked;
  // Set by an entry that found the file's data bad for every later entry as well: the open
  // ends with that entry's reason.
  bool refused = false;
};

struct FormatEntry {
  const char* name;     // short, lower case: "jp2", "tiff", "gdal"
  const char* accepts;  // what it reads, in a few words
  // The file as a backend, or null with this thread's reason set. Throws only std::bad_alloc.
  std::unique_ptr<RasterBackend> (*open)(OpenContext& context);
  // Optional: the kinds of file it reads, one line each, "name<TAB>description".
  std::string (*kinds)() = nullptr;
  // Optional: the pages and subdatasets of the file at `path` that open by name, one line each,
  // "name<TAB>description" (none for a file without them); false with this thread's reason set
  // when the file does not open. Throws only std::bad_alloc.
  bool (*subimages)(const char* path, std::string* lines) = nullptr;
};

// Every format, in the order they are tried.
std::span<const FormatEntry> Formats();

}  // namespace vemo::component
