// The parts of a view (tiles, or a file's blocks) whose data did not decode. A backend leaves
// such a part as background (0 in every sample) and draws the rest, telling the tally which
// parts the read needed, whether any was drawn, and which were damaged and why; the scene
// decoder then tells the host how many and why the first failed, or fails the view when none of
// its parts was drawn. One view's reads share one tally, used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vemo::component {

class ReadDamage {
 public:
  // Parts [c0, c1) x [r0, r1) of `level` (each a "tile" or a "block", as `unit` says) hold a
  // read's window. A view's reads cover one rectangle of parts, so the view needs the smallest
  // rectangle that holds them all.
  void Need(int32_t level, int32_t c0, int32_t c1, int32_t r0, int32_t r1, const char* unit);
  // Some part of the view was drawn, whole or in part.
  void Drawn() { drawn_ = true; }
  // Part (column, row) of `level` was drawn only in part or not at all; `reason` (what the codec
  // said) is kept for the first such part. A part damaged in several reads counts once.
  void Damaged(int32_t level, int32_t column, int32_t row, const char* reason);

  std::size_t Needed() const;
  std::size_t DamagedParts() const { return damaged_.size() + damagedUncounted_; }
  bool AnyDrawn() const { return drawn_; }
  // Some part was damaged, and no part was drawn at all.
  bool AllLost() const { return !drawn_ && DamagedParts() > 0; }

  // For `whole` "the view": "2 of 9 tiles of the view did not decode and show the background:
  // <first reason>", or, when no part was drawn, "no tile of the view decoded (4 failed): <first
  // reason>".
  std::string Summary(const char* whole) const;
  // The reason kept for the first part not drawn whole; empty when there was none.
  const std::string& FirstReason() const { return first_; }

  // Damaged parts are remembered one by one up to this many; past it they are counted without
  // telling repeats apart, so a pathological view keeps a bounded tally.
  static constexpr std::size_t kRemembered = std::size_t{1} << 16;

 private:
  struct Box {
    int32_t level, c0, c1, r0, r1;
  };
  std::vector<Box> needed_;   // one per level read
  std::set<std::array<int32_t, 3>> damaged_;
  std::size_t damagedUncounted_ = 0;
  bool drawn_ = false;
  const char* unit_ = "part";
  std::string first_;
};

}  // namespace vemo::component
