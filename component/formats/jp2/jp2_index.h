// Where a JPEG 2000 codestream's pieces lie in its file, found once when the file opens: the
// bytes up to the first tile-part, and each tile's tile-parts. A decode of an area then reads a
// codestream made of the head, the tile-parts of the tiles the area meets and an end marker,
// instead of hopping over every tile-part header of the file on its way (which costs more than
// decoding a strongly reduced tile does).
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vemo::jp2 {

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Jp2Index {
  // The file's bytes up to the first tile-part: for a .jp2 file its boxes up to the codestream
  // (the codestream box marked as reaching the end of the file), then the main header without
  // its TLM and PLM segments, which would describe tile-parts that are left out.
  std::vector<unsigned char> head;
  std::vector<std::vector<ByteRange>> tileParts;   // by tile index, in codestream order
  // By tile index: all its tile-parts are in the file. Only a file that ends early (truncated)
  // lacks any: the tiles past its end and the tile it cuts, whose decodes fail; the others decode.
  std::vector<bool> whole;
  bool truncated = false;
};

// Null when the codestream cannot be cut this way: packed packet headers in the main header
// (PPM), a last tile-part of unstated length, or anything malformed; a codestream that the end
// of the file cuts short is indexed up to there.
std::unique_ptr<Jp2Index> IndexCodestream(int fd, uint64_t size, OPJ_CODEC_FORMAT format, int32_t tileCount);

// Whether a .jp2 file's codestream box ends with the end-of-codestream marker or reaches the end
// of the file: a reader whose stream does not stop at the box's end (GDAL's) otherwise lets
// OpenJPEG read past it, looking for the next marker, where OpenJPEG asserts.
bool CodestreamEndsInItsBox(int fd, uint64_t size);

struct ComponentCoding;
// The coding style of the main header's COD segment, read from the file (OpenJPEG's codestream
// information does not carry its precinct sizes reliably); false when there is none to read.
bool MainCodingStyle(int fd, uint64_t size, OPJ_CODEC_FORMAT format, ComponentCoding* style);

// A stream of the head, the tile-parts of `tiles` (tile indices) and an end-of-codestream
// marker, read from the file open as `fd`; null when memory is short.
opj_stream_t* NewTileStream(int fd, const Jp2Index& index, const std::vector<int32_t>& tiles);

// A stream of `head`, the file's `ranges` and an end-of-codestream marker, read from the file
// open as `fd`; null when memory is short.
opj_stream_t* NewSplicedStream(int fd, std::vector<unsigned char> head, const std::vector<ByteRange>& ranges);

}  // namespace vemo::jp2
