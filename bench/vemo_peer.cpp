#include "peers.h"

#include "host.h"

#include <cstdio>

namespace vemo_bench {

namespace {

class VemoPeer final : public Peer {
 public:
  explicit VemoPeer(const std::string& path) { loaded_ = reader_.Load(path); }
  bool loaded() const { return loaded_; }
  bool Read(const View& view) override {
    const int f = FactorOf(view.level);
    HBITMAP bitmap = GetBitmap(reader_.handle(), view.x, view.y, kViewWidth * f, kViewHeight * f, view.level);
    return bitmap != nullptr && DeleteBitmapObject(bitmap) == 1;
  }

 private:
  vemo_host::Reader reader_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<Peer> MakeVemoPeer(const std::string& path) {
  auto peer = std::make_unique<VemoPeer>(path);
  if (peer->loaded()) return peer;
  std::fprintf(stderr, "vemo_bench: the library could not open %s\n", path.c_str());
  return nullptr;
}

}  // namespace vemo_bench
