#include "core/read_damage.h"

#include <algorithm>
#include <cstdio>

namespace vemo::component {

void ReadDamage::Need(int32_t level, int32_t c0, int32_t c1, int32_t r0, int32_t r1, const char* unit) {
  if (unit != nullptr) unit_ = unit;
  if (c1 <= c0 || r1 <= r0) return;
  for (Box& box : needed_) {
    if (box.level != level) continue;
    box = {level, std::min(box.c0, c0), std::max(box.c1, c1), std::min(box.r0, r0), std::max(box.r1, r1)};
    return;
  }
  needed_.push_back({level, c0, c1, r0, r1});
}

void ReadDamage::Damaged(int32_t level, int32_t column, int32_t row, const char* reason) {
  if (first_.empty()) first_ = reason != nullptr && reason[0] != '\0' ? reason : "the codec gave no reason";
  if (damaged_.size() < kRemembered) {
    damaged_.insert({level, column, row});
  } else if (damaged_.count({level, column, row}) == 0) {
    ++damagedUncounted_;
  }
}

std::size_t ReadDamage::Needed() const {
  std::size_t parts = 0;
  for (const Box& box : needed_) {
    parts += static_cast<std::size_t>(box.c1 - box.c0) * static_cast<std::size_t>(box.r1 - box.r0);
  }
  // Damage is only ever noted in needed parts; the larger count stands where they disagree.
  return std::max(parts, DamagedParts());
}

std::string ReadDamage::Summary(const char* whole) const {
  char text[192];
  const std::size_t damaged = DamagedParts(), needed = Needed();
  if (AllLost()) {
    std::snprintf(text, sizeof text, "no %s of %s decoded (%zu failed)", unit_, whole, damaged);
  } else {
    std::snprintf(text, sizeof text, "%zu of %zu %s%s of %s did not decode and show the background", damaged,
                  needed, unit_, needed == 1 ? "" : "s", whole);
  }
  return std::string(text) + ": " + first_;
}

}  // namespace vemo::component
