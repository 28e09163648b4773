// Command-line parsing for `vemo`: options with values, strict numbers, and the two kinds of
// failure that the program reports (bad usage: exit 2; a failure while working: exit 1).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemo_cli {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks one command's arguments. Options are "-o VALUE", "--name VALUE" or "--name=VALUE";
// "--" ends the options; everything else is positional.
class ArgReader {
 public:
  ArgReader(int argc, char** argv, int first);
  // The next argument, or nothing at the end.
  std::optional<std::string> Next();
  // Whether the last argument is the option `name` (also in its "--name=value" form).
  bool Is(const char* name) const;
  bool IsOption() const;
  // The value of the option just read: after its '=' or the following argument.
  std::string Value();
  // The option's name without a value, for messages.
  std::string OptionName() const;

 private:
  std::vector<std::string> args_;
  size_t next_ = 0;
  std::string current_;
  bool optionsEnded_ = false;
  bool positional_ = false;
};

// A whole decimal 32-bit integer within [min, max]; `what` names it in the message.
int ParseInt(const std::string& text, const std::string& what, long long min, long long max);

struct Rect {
  int x;
  int y;
  int width;
  int height;
};
// "X,Y,W,H": four integers, width and height at least 1.
Rect ParseRect(const std::string& text);

}  // namespace vemo_cli
