// A codestream tile cut down to what a decode at a reduction reads. OpenJPEG decoding a tile at
// reduction r still takes in all of its data, reads the headers of the packets of the
// resolutions it leaves out and sets up every code-block of them, and sets up a record for every
// tile of the image: at the coarser reductions of a large tiled file that is most of the time.
// The cut is a codestream of that one tile at the reduced size, its header declaring r
// decomposition levels fewer, its data the packets of the kept resolutions, which come first
// where the progression is resolution-major. Decoded at reduction 0, it gives the same samples
// as the tile at reduction r: the same code-blocks, inverse wavelet steps and colour transform.
#pragma once

#include "jp2_file.h"
#include "jp2_grid.h"
#include "jp2_packets.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vemo::jp2 {

// What the file's head says that a cut needs, read once.
struct Jp2CutHead;

// Null when the file's tiles cannot be cut (no index, a progression or marker that this does not
// rewrite, components of differing decomposition levels): its decodes read the file as it is.
std::shared_ptr<const Jp2CutHead> ReadCutHead(const Jp2File& file);

// A cut tile: its codestream, and its part of the reduced image (reference grid at the reduction).
// At reduction 0 `bytes` stop where the tile's data starts: the data is `fileData` in the file,
// which a decode reads straight into OpenJPEG's memory, followed by the end marker.
struct Jp2Cut {
  std::vector<unsigned char> bytes;
  std::vector<ByteRange> fileData;
  GridRect reduced;
};

// Codestream tile `t` cut for `reduction`; false when it cannot be (a tile-part header with
// coding markers, packet headers that do not read, a tile empty at the reduction). At reduction 0
// the cut keeps all of the tile's data: a codestream of that one tile, which OpenJPEG decodes
// without the records of the image's other tiles.
bool CutTile(const Jp2File& file, const Jp2CutHead& head, int32_t t, int32_t reduction, Jp2Cut* cut);

}  // namespace vemo::jp2
