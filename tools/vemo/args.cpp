#include "args.h"

#include <charconv>
#include <climits>

namespace vemo_cli {

ArgReader::ArgReader(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) args_.emplace_back(argv[i]);
}

std::optional<std::string> ArgReader::Next() {
  if (next_ >= args_.size()) return std::nullopt;
  current_ = args_[next_++];
  positional_ = optionsEnded_ || current_.size() < 2 || current_[0] != '-';
  if (!optionsEnded_ && current_ == "--") {
    optionsEnded_ = true;
    return Next();
  }
  return current_;
}

bool ArgReader::IsOption() const { return !positional_; }

bool ArgReader::Is(const char* name) const {
  if (positional_) return false;
  const std::string n(name);
  return current_ == n || (n.size() > 2 && current_.rfind(n + "=", 0) == 0);
}

std::string ArgReader::OptionName() const { return current_.substr(0, current_.find('=')); }

std::string ArgReader::Value() {
  const size_t eq = current_.find('=');
  if (current_.rfind("--", 0) == 0 && eq != std::string::npos) return current_.substr(eq + 1);
  if (next_ >= args_.size()) throw UsageError("option " + current_ + " needs a value");
  return args_[next_++];
}

int ParseInt(const std::string& text, const std::string& what, long long min, long long max) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
    throw UsageError("bad " + what + " '" + text + "': not a whole number");
  }
  if (ec == std::errc::result_out_of_range || value < min || value > max) {
    throw UsageError("bad " + what + " '" + text + "': must be from " + std::to_string(min) + " to " +
                     std::to_string(max));
  }
  return static_cast<int>(value);
}

Rect ParseRect(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) throw UsageError("bad --rect '" + text + "': expected X,Y,W,H");
  return Rect{ParseInt(parts[0], "--rect X", INT_MIN, INT_MAX), ParseInt(parts[1], "--rect Y", INT_MIN, INT_MAX),
              ParseInt(parts[2], "--rect W", 1, INT_MAX), ParseInt(parts[3], "--rect H", 1, INT_MAX)};
}

}  // namespace vemo_cli
