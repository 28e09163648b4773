// A progress bar on stderr, drawn only when stderr is a terminal and once the work has taken
// over a second: a quick command prints nothing extra.
#pragma once

#include <chrono>
#include <string>

namespace vemo_cli {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  // Ends the bar's line if one was drawn.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // Draws the fraction done (0 to 1), redrawing only when the shown percentage changes.
  void Update(double fraction);

 private:
  std::string label_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  int shown_ = -1;
};

}  // namespace vemo_cli
