// The images a server or a tile writer works on, each opened once. An image is addressed only by
// its index or its name (the file's stem): a URL is matched against these, never handed to the
// file system.
#pragma once

#include "host.h"
#include "tile_pyramid.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo_serve {

// One reader handle on an image, shared by every thread that draws from it (the library lets
// any number of calls use one handle at once), so all of them share its decoded tiles; a lease
// bounds how many views of the image are being decoded and encoded at once, and so the memory
// they take.
class ReaderPool {
 public:
  // Opens `path` for up to `count` views at once; std::runtime_error with the reason when it
  // does not open.
  ReaderPool(const std::string& path, int count);
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  class Lease {
   public:
    explicit Lease(ReaderPool& pool) : pool_(pool) {}
    ~Lease() { pool_.Return(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ReaderHandle handle() const { return pool_.reader_.handle(); }

   private:
    ReaderPool& pool_;
  };
  // Waits until fewer than `count` views are under way.
  Lease Acquire();

  Size size() const { return size_; }

 private:
  void Return();

  vemo_host::Reader reader_;
  int free_;
  std::mutex mutex_;
  std::condition_variable returned_;
  Size size_{};
};

struct Image {
  std::string name;
  std::string path;
  // The file's modification time and size: what an ETag of its tiles depends on.
  std::string version;
  std::unique_ptr<ReaderPool> readers;
  Size size() const { return readers->size(); }
};

class ImageSet {
 public:
  // Opens every path with `readersPerImage` readers. std::runtime_error when a file does not open
  // or two files would share a name.
  ImageSet(const std::vector<std::string>& paths, int readersPerImage);

  // The image called `key`, else the one whose index `key` is (plain decimal); null otherwise.
  Image* Find(const std::string& key) const;
  const std::vector<std::unique_ptr<Image>>& images() const { return images_; }

 private:
  std::vector<std::unique_ptr<Image>> images_;
};

}  // namespace vemo_serve
