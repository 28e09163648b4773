#include "frame_worker.h"

#include <utility>

namespace vemo_viewer {

FrameWorker::FrameWorker(Render render, Notify notify)
    : render_(std::move(render)), notify_(std::move(notify)), thread_([this] { Loop(); }) {}

FrameWorker::~FrameWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FrameWorker::Post(const ViewState& view) {
  {
    const std::lock_guard lock(mutex_);
    waiting_ = view;
  }
  wake_.notify_one();
}

std::optional<Frame> FrameWorker::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(finished_, std::nullopt);
}

bool FrameWorker::Idle() const {
  const std::lock_guard lock(mutex_);
  return !waiting_ && !rendering_;
}

void FrameWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_; });
    if (stopping_) return;
    const ViewState view = *std::exchange(waiting_, std::nullopt);
    rendering_ = true;
    lock.unlock();
    Frame frame = render_(view);
    lock.lock();
    finished_ = std::move(frame);
    rendering_ = false;
    lock.unlock();
    notify_();
    lock.lock();
  }
}

}  // namespace vemo_viewer
