// The images a server or a tile writer works on, each opened once per reader of its pool. An
// image is addressed only by its index or its name (the file's stem): a URL is matched against
// these, never handed to the file system.
#pragma once

#include "host.h"
#include "tile_pyramid.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo_serve {

// Reader handles on one image, lent out one caller at a time: a lease bounds how many views of
// the image are being decoded and encoded at once, and so the memory they take.
class ReaderPool {
 public:
  // Opens `path` in `count` readers; std::runtime_error with the reason when it does not open.
  ReaderPool(const std::string& path, int count);
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  class Lease {
   public:
    Lease(ReaderPool& pool, vemo_host::Reader* reader) : pool_(pool), reader_(reader) {}
    ~Lease() { pool_.Return(reader_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ReaderHandle handle() const { return reader_->handle(); }

   private:
    ReaderPool& pool_;
    vemo_host::Reader* reader_;
  };
  // Waits for a free reader.
  Lease Acquire();

  Size size() const { return size_; }

 private:
  void Return(vemo_host::Reader* reader);

  std::vector<std::unique_ptr<vemo_host::Reader>> readers_;
  std::vector<vemo_host::Reader*> free_;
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
