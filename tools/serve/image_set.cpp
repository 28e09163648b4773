#include "image_set.h"

#include "open_image.h"

#include <filesystem>
#include <stdexcept>

namespace vemo_serve {

ReaderPool::ReaderPool(const std::string& path, int count) : free_(count) {
  vemo_host::OpenImage(reader_, path);
  size_ = {reader_.width(), reader_.height()};
}

ReaderPool::Lease ReaderPool::Acquire() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return free_ > 0; });
  --free_;
  return Lease(*this);
}

void ReaderPool::Return() {
  {
    const std::lock_guard lock(mutex_);
    ++free_;
  }
  returned_.notify_one();
}

namespace {

std::string VersionOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const auto time = std::filesystem::last_write_time(path, error);
  return std::to_string(time.time_since_epoch().count()) + "-" + std::to_string(error ? 0 : size);
}

}  // namespace

ImageSet::ImageSet(const std::vector<std::string>& paths, int readersPerImage) {
  for (const std::string& path : paths) {
    auto image = std::make_unique<Image>();
    image->name = std::filesystem::path(path).stem().string();
    if (Find(image->name) != nullptr) {
      throw std::runtime_error(path + ": another image is already called '" + image->name + "'");
    }
    image->path = path;
    image->version = VersionOf(path);
    image->readers = std::make_unique<ReaderPool>(path, readersPerImage);
    images_.push_back(std::move(image));
  }
}

Image* ImageSet::Find(const std::string& key) const {
  for (const auto& image : images_) {
    if (image->name == key) return image.get();
  }
  if (key.empty() || key.size() > 6 || key.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  const size_t index = std::stoul(key);
  return index < images_.size() ? images_[index].get() : nullptr;
}

}  // namespace vemo_serve
