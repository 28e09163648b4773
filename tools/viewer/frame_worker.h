// Decoding off the window's thread: the window posts the view it wants and carries on with input
// and redraws; one worker thread renders views one at a time and hands each frame back.
//
// Only the newest posted view counts: a view posted while another waits replaces it, so a fast
// drag asks for the view where it ends, not for every view on the way. A view being rendered is
// never interrupted (GetBitmap cannot be); its frame is handed back and the next view follows.
#pragma once

#include "view_state.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vemo_viewer {

// One rendered window picture: B, G, R rows, top row first, windowWidth * 3 bytes apart.
struct Frame {
  ViewState view;
  std::vector<uint8_t> pixels;
  bool drawn = false;  // false: the library gave no bitmap and the pixels are black
};

class FrameWorker {
 public:
  using Render = std::function<Frame(const ViewState&)>;
  using Notify = std::function<void()>;

  // `render` runs on the worker thread; `notify` too, after each frame is ready to take.
  FrameWorker(Render render, Notify notify);
  // Waits for the view being rendered, if any; views still waiting are dropped.
  ~FrameWorker();
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // Asks for a view, replacing one that waits.
  void Post(const ViewState& view);
  // The newest finished frame not taken yet; older untaken ones are dropped.
  std::optional<Frame> Take();
  // True when no view waits and none is being rendered.
  bool Idle() const;

 private:
  void Loop();

  const Render render_;
  const Notify notify_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<ViewState> waiting_;
  std::optional<Frame> finished_;
  bool rendering_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses is built
};

}  // namespace vemo_viewer
