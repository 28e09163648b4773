#include "options.h"

#include "view_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace vemo_viewer {

namespace {

constexpr int kLargestWindow = 16384;

// The whole of `text` as one number of type T, or nothing.
template <typename T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Two numbers joined by `separator`, as in "1024x768" or "10.5,20".
template <typename T>
std::optional<std::pair<T, T>> Pair(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  const auto a = Number<T>(std::string_view(text).substr(0, at));
  const auto b = Number<T>(std::string_view(text).substr(at + 1));
  if (!a || !b) return std::nullopt;
  return std::pair<T, T>(*a, *b);
}

UsageError Bad(const char* option, const std::string& value, const std::string& expected) {
  return UsageError(std::string("bad ") + option + " '" + value + "': " + expected);
}

}  // namespace

std::optional<SnapshotFormat> SnapshotFormatOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return SnapshotFormat::Png;
  if (ext == ".bmp") return SnapshotFormat::Bmp;
  return std::nullopt;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    const bool takesValue = arg == "--size" || arg == "--center" || arg == "--level" || arg == "--snapshot";
    if (!takesValue) {
      if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
      if (!o.file.empty()) throw UsageError("vemo-view takes one FILE");
      o.file = arg;
      continue;
    }
    if (i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--size") {
      const auto size = Pair<int>(value, 'x');
      if (!size || size->first < 1 || size->second < 1 || size->first > kLargestWindow ||
          size->second > kLargestWindow) {
        throw Bad("--size", value, "expected WxH, each from 1 to " + std::to_string(kLargestWindow));
      }
      o.width = size->first;
      o.height = size->second;
    } else if (arg == "--center") {
      const auto centre = Pair<double>(value, ',');
      if (!centre || !std::isfinite(centre->first) || !std::isfinite(centre->second)) {
        throw Bad("--center", value, "expected X,Y");
      }
      o.centreX = centre->first;
      o.centreY = centre->second;
    } else if (arg == "--level") {
      const auto level = Number<int>(value);
      if (!level || *level < kLowestLevel || *level > kHighestLevel) {
        throw Bad("--level", value,
                  "expected a whole number from " + std::to_string(kLowestLevel) + " to " +
                      std::to_string(kHighestLevel));
      }
      o.level = *level;
    } else {
      const std::optional<SnapshotFormat> format = SnapshotFormatOf(value);
      if (!format) throw Bad("--snapshot", value, "expected a file name ending in .png or .bmp");
      o.snapshot = value;
      o.snapshotFormat = *format;
    }
  }
  if (o.file.empty()) throw UsageError("no FILE given");
  return o;
}

}  // namespace vemo_viewer
