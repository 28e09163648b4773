#include "peers.h"

#include <cpl_conv.h>
#include <gdal.h>

#include <cstdio>
#include <vector>

namespace vemo_bench {

namespace {

// GDAL reads its decoding thread count from GDAL_NUM_THREADS; set for this thread only while
// the peer works, so the component's own GDAL calls keep the process default.
class ThreadsOption {
 public:
  explicit ThreadsOption(bool allCores) { CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", allCores ? "ALL_CPUS" : "1"); }
  ~ThreadsOption() { CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr); }
  ThreadsOption(const ThreadsOption&) = delete;
  ThreadsOption& operator=(const ThreadsOption&) = delete;
};

class GdalPeer final : public Peer {
 public:
  GdalPeer(const std::string& path, bool allCores)
      : allCores_(allCores), buffer_(static_cast<size_t>(OutStride()) * OutHeight()) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    const ThreadsOption threads(allCores_);
    dataset_ = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset_ != nullptr) {
      width_ = GDALGetRasterXSize(dataset_);
      height_ = GDALGetRasterYSize(dataset_);
    }
  }
  ~GdalPeer() override {
    if (dataset_ != nullptr) GDALClose(dataset_);
  }
  GdalPeer(const GdalPeer&) = delete;
  GdalPeer& operator=(const GdalPeer&) = delete;

  bool opened() const { return dataset_ != nullptr && GDALGetRasterCount(dataset_) >= 3; }

  bool Read(const View& view) override {
    const Clip c = ClipView(view, width_, height_);
    ClearOutside(c, buffer_.data());
    if (c.empty()) return true;
    const ThreadsOption threads(allCores_);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = FactorOf(view.level) > 1 ? GRIORA_Average : GRIORA_NearestNeighbour;
    int bands[3] = {3, 2, 1};  // blue, green, red, as the library's bitmaps hold them
    uint8_t* out = buffer_.data() + static_cast<size_t>(c.outY) * OutStride() + static_cast<size_t>(c.outX) * 3;
    return GDALDatasetRasterIOEx(dataset_, GF_Read, c.x, c.y, c.width, c.height, out, c.outWidth, c.outHeight, GDT_Byte,
                                 3, bands, 3, OutStride(), 1, &extra) == CE_None;
  }

 private:
  bool allCores_;
  GDALDatasetH dataset_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<Peer> MakeGdalPeer(const std::string& path, bool allCores) {
  auto peer = std::make_unique<GdalPeer>(path, allCores);
  if (peer->opened()) return peer;
  std::fprintf(stderr, "vemo_bench: GDAL could not open %s as RGB\n", path.c_str());
  return nullptr;
}

}  // namespace vemo_bench
