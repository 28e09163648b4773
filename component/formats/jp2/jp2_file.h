// A JPEG 2000 file opened for direct decoding: its descriptor, shared by every decode, and what
// its header says, read once.
#pragma once

#include "jp2_index.h"

#include <openjpeg.h>

#include <cstdint>
#include <memory>

namespace vemo::jp2 {

// Image coordinates are full-resolution pixels from the image's near corner (the reference
// grid's x0, y0).
struct Jp2Layout {
  OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
  int32_t originX = 0, originY = 0;      // the image area's near corner on the reference grid
  int32_t width = 0, height = 0;
  int32_t components = 0;
  int32_t precision = 0;                 // bits, the same for every component
  int32_t tileOriginX = 0, tileOriginY = 0, tileWidth = 0, tileHeight = 0;
  int32_t tilesAcross = 0, tilesDown = 0;
  int32_t resolutions = 0;               // so reductions 0 .. resolutions - 1 exist
  int64_t codeBlocksPerTile = 0;         // of the largest codestream tile, over every component
};

struct Jp2CutHead;

struct Jp2File {
  int fd = -1;
  uint64_t size = 0;
  Jp2Layout layout;
  std::unique_ptr<Jp2Index> index;   // null: decodes read the whole codestream
  // Set once the file has opened: reduced decodes then read its tiles cut (jp2_cut.h).
  std::shared_ptr<const Jp2CutHead> cut;

  Jp2File() = default;
  ~Jp2File();
  Jp2File(const Jp2File&) = delete;
  Jp2File& operator=(const Jp2File&) = delete;
};

// Opens a .jp2 or .j2k file that this decoder serves: unsigned components of one precision up to
// 16 bits at full sampling, and no palette. One codestream tile is decoded at the coarsest
// resolution as a probe: the first that the file holds whole, else the last. A file cut short
// opens through its index. Null for anything else, with the reason (a file whose probe tiles do
// not decode included). *damaged, when given, tells that no reader over OpenJPEG is to have the
// file: OpenJPEG cannot read its header, its tiles declare more than the file holds or a decode
// may set up, OpenJPEG fails on the data of the probe tiles, or the file is cut short and holds
// them not (over a laxer stream than this one OpenJPEG may abort the process).
std::unique_ptr<Jp2File> OpenJp2File(const char* path, bool* damaged = nullptr);

// Bytes of one decoded sample: 1 up to 8 bits, else 2.
int32_t SampleBytesOf(const Jp2Layout& layout);

}  // namespace vemo::jp2
