// The ways of getting one view that the benchmark compares: the library through its exports,
// GDAL's own RasterIO, and libvips. Each fills a BGR buffer of OutWidth() x OutHeight().
#pragma once

#include "view_plan.h"

#include <functional>
#include <memory>
#include <string>

namespace vemo_bench {

class Peer {
 public:
  virtual ~Peer() = default;
  // Reads one view; false on failure.
  virtual bool Read(const View& view) = 0;
};

// A peer by name, and how to open it on a file. Every peer keeps its caches in what it opens,
// so a peer opened afresh starts cold. Null (and a message on stderr) when the file does not open.
struct PeerKind {
  std::string name;
  std::function<std::unique_ptr<Peer>(const std::string& path)> open;
};

// GetBitmap and DeleteBitmapObject on one reader handle. Read may be called from many threads at
// once, each with COM initialised. Every handle opens a source of its own in the component, which
// no tile cached for an earlier source can serve.
std::unique_ptr<Peer> MakeVemoPeer(const std::string& path);

// GDALDatasetRasterIOEx on a dataset of its own, averaging when reducing, with GDAL's decoding
// threads set to one or to all cores. One thread at a time.
std::unique_ptr<Peer> MakeGdalPeer(const std::string& path, bool allCores);

// Whether this build has libvips, and its peer: vips_extract_area on the nearest stored level,
// then vips_shrink (a box average) for the rest. One thread at a time; libvips uses its own.
bool HaveVips();
std::unique_ptr<Peer> MakeVipsPeer(const std::string& path);

}  // namespace vemo_bench
