#include "peers.h"

#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace vemo_bench {

namespace {

// One stored level of the file as libvips loads it ("page" n: the n-th reduction).
struct Page {
  VipsImage* image;
  int factor;  // full-resolution pixels per pixel of this page
};

class VipsPeer final : public Peer {
 public:
  explicit VipsPeer(const std::string& path) : buffer_(static_cast<size_t>(OutStride()) * OutHeight()) {
    for (int n = 0;; ++n) {
      VipsImage* image = vips_image_new_from_file(path.c_str(), "page", n, "access", VIPS_ACCESS_RANDOM, nullptr);
      if (image == nullptr) break;
      if (n == 0) {
        width_ = image->Xsize;
        height_ = image->Ysize;
      }
      const int factor = (width_ + image->Xsize / 2) / image->Xsize;
      if (image->Bands < 3 || (n > 0 && factor <= pages_.back().factor)) {
        g_object_unref(image);
        break;
      }
      pages_.push_back({image, factor});
    }
    vips_error_clear();  // the page past the last one fails by design
  }
  ~VipsPeer() override {
    for (const Page& page : pages_) g_object_unref(page.image);
    // Trims libvips' operation cache, which holds these pages: the next peer starts cold.
    const int kept = vips_cache_get_max();
    vips_cache_set_max(0);
    vips_cache_set_max(kept);
  }
  VipsPeer(const VipsPeer&) = delete;
  VipsPeer& operator=(const VipsPeer&) = delete;

  bool opened() const { return !pages_.empty(); }

  bool Read(const View& view) override {
    const Clip c = ClipView(view, width_, height_);
    ClearOutside(c, buffer_.data());
    if (c.empty()) return true;
    const int f = FactorOf(view.level);
    // The most reduced page that still divides the factor; the rest is a box average.
    const Page* page = &pages_.front();
    for (const Page& p : pages_) {
      if (p.factor <= f && f % p.factor == 0) page = &p;
    }
    const int shrink = f / page->factor;
    const int px = c.x / page->factor;
    const int py = c.y / page->factor;
    const int pw = std::min(page->image->Xsize - px, (c.width + page->factor - 1) / page->factor);
    const int ph = std::min(page->image->Ysize - py, (c.height + page->factor - 1) / page->factor);
    VipsImage* area = nullptr;
    if (pw <= 0 || ph <= 0 || vips_extract_area(page->image, &area, px, py, pw, ph, nullptr) != 0) return false;
    VipsImage* result = area;
    if (shrink > 1) {
      const int failed = vips_shrink(area, &result, shrink, shrink, nullptr);
      g_object_unref(area);
      if (failed != 0) return false;
    }
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(result, &size);
    const int rows = std::min(result->Ysize, c.outHeight);
    const size_t rowBytes = static_cast<size_t>(std::min(result->Xsize, c.outWidth)) * 3;
    const size_t sourceStride = static_cast<size_t>(result->Xsize) * result->Bands;
    if (pixels != nullptr && result->Bands == 3) {
      // Rows land in the view's buffer; libvips keeps its RGB order (no band swap is timed).
      for (int r = 0; r < rows; ++r) {
        std::memcpy(buffer_.data() + static_cast<size_t>(c.outY + r) * OutStride() + static_cast<size_t>(c.outX) * 3,
                    static_cast<const uint8_t*>(pixels) + r * sourceStride, rowBytes);
      }
    }
    g_object_unref(result);
    g_free(pixels);
    return pixels != nullptr;
  }

 private:
  std::vector<Page> pages_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

bool HaveVips() { return true; }

std::unique_ptr<Peer> MakeVipsPeer(const std::string& path) {
  static const bool started = VIPS_INIT("vemo_bench") == 0;
  if (started) {
    auto peer = std::make_unique<VipsPeer>(path);
    if (peer->opened()) return peer;
  }
  std::fprintf(stderr, "vemo_bench: libvips could not open %s: %s\n", path.c_str(), vips_error_buffer());
  return nullptr;
}

}  // namespace vemo_bench
