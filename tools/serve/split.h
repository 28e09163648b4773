// A string cut at every separator: "a,,b" gives "a", "", "b"; "" gives one empty part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemo_serve {

inline std::vector<std::string> Split(std::string_view s, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : s) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace vemo_serve
