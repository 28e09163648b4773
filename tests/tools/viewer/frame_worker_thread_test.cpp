// The viewer's hand-over between the window's thread and the decoding thread: which views get
// rendered, which frame the window takes, and what ending waits for. Renders are held at a gate
// the test opens, so every order is forced rather than timed; run under ThreadSanitizer too.
#include "frame_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemo_viewer {
namespace {

ViewState ViewAt(double centreX) { return ViewState{1000, 1000, 4, 2, centreX, 500, 0}; }

// Records what the worker does and holds every render until opened.
class Gate {
 public:
  Frame Render(const ViewState& view) {
    std::unique_lock lock(mutex_);
    started_.push_back(view);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    ++finished_;
    return Frame{view, std::vector<uint8_t>(24, static_cast<uint8_t>(view.centreX)), true};
  }
  void Notify() {
    const std::lock_guard lock(mutex_);
    notifiedOffThread_ = notifiedOffThread_ && std::this_thread::get_id() != testThread_;
    ++notified_;
    changed_.notify_all();
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitForStarts(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= n; });
  }
  void WaitForNotifications(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return notified_ >= n; });
  }
  std::vector<ViewState> started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }
  int finished() {
    const std::lock_guard lock(mutex_);
    return finished_;
  }
  bool notifiedOffThread() {
    const std::lock_guard lock(mutex_);
    return notifiedOffThread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ViewState> started_;
  bool open_ = false;
  int finished_ = 0;
  int notified_ = 0;
  bool notifiedOffThread_ = true;
  const std::thread::id testThread_ = std::this_thread::get_id();
};

FrameWorker::Render RenderAt(Gate& gate) {
  return [&gate](const ViewState& v) { return gate.Render(v); };
}
FrameWorker::Notify NotifyAt(Gate& gate) {
  return [&gate] { gate.Notify(); };
}

// A drag posts view after view while one renders: the one rendering finishes, the newest follows,
// and those in between are never rendered; the window takes only the newest frame.
TEST(FrameWorkerThreads, NewestPostedViewFollowsTheOneRendering) {
  Gate gate;
  FrameWorker worker(RenderAt(gate), NotifyAt(gate));
  EXPECT_TRUE(worker.Idle());
  worker.Post(ViewAt(1));
  gate.WaitForStarts(1);
  worker.Post(ViewAt(2));
  worker.Post(ViewAt(3));
  EXPECT_FALSE(worker.Idle());
  EXPECT_FALSE(worker.Take()) << "a frame before any render finished";
  gate.Open();
  gate.WaitForNotifications(2);

  const std::vector<ViewState> started = gate.started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], ViewAt(1));
  EXPECT_EQ(started[1], ViewAt(3));
  const std::optional<Frame> frame = worker.Take();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->view, ViewAt(3));
  EXPECT_EQ(frame->pixels, std::vector<uint8_t>(24, 3));
  EXPECT_FALSE(worker.Take()) << "a frame is taken once";
  EXPECT_TRUE(worker.Idle());
  EXPECT_TRUE(gate.notifiedOffThread());
}

// Each frame is handed over before the window hears of it, so a notification always finds one.
TEST(FrameWorkerThreads, EveryNotificationFindsItsFrame) {
  Gate gate;
  gate.Open();
  FrameWorker worker(RenderAt(gate), NotifyAt(gate));
  for (int i = 1; i <= 20; ++i) {
    worker.Post(ViewAt(i));
    gate.WaitForNotifications(i);
    const std::optional<Frame> frame = worker.Take();
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->view, ViewAt(i));
  }
}

// Ending the worker lets the render under way finish: no render is cut off midway. (Whether the
// view waiting behind it is dropped depends on which comes first, and is not forced here.)
TEST(FrameWorkerThreads, EndingWaitsForTheRenderUnderWay) {
  Gate gate;
  auto worker = std::make_unique<FrameWorker>(RenderAt(gate), NotifyAt(gate));
  worker->Post(ViewAt(1));
  gate.WaitForStarts(1);
  worker->Post(ViewAt(2));
  std::thread ending([&worker] { worker.reset(); });
  gate.Open();
  ending.join();
  EXPECT_GE(gate.finished(), 1);
  EXPECT_EQ(static_cast<size_t>(gate.finished()), gate.started().size());
}

}  // namespace
}  // namespace vemo_viewer
