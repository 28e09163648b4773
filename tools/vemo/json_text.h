// Writing JSON for the tools' --json output: values as text, and objects and arrays of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemo_cli::json {

// A string, quoted and escaped (control characters as \u00XX; bytes from 0x80 on as they are,
// so UTF-8 stays UTF-8).
std::string String(std::string_view text);
std::string Number(int64_t value);
inline std::string Number(int value) { return Number(static_cast<int64_t>(value)); }
// Text that reads back as the same double (15 significant digits when they do, else 17); null
// when it is not finite.
std::string Number(double value);
std::string Bool(bool value);
inline constexpr std::string_view kNull = "null";

// An object whose members keep the order they were added in.
class Object {
 public:
  // `value` is JSON text: from the functions above, an Object's Text() or Array().
  Object& Add(std::string_view key, std::string_view value);
  std::string Text() const;

 private:
  std::string members_;
};

std::string Array(const std::vector<std::string>& values);

}  // namespace vemo_cli::json
