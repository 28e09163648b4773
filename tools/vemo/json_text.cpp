#include "json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vemo_cli::json {

std::string String(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(int64_t value) { return std::to_string(value); }

std::string Number(double value) {
  if (!std::isfinite(value)) return std::string(kNull);
  // 15 significant digits when they read back exactly (what people expect to see), else 17.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Bool(bool value) { return value ? "true" : "false"; }

Object& Object::Add(std::string_view key, std::string_view value) {
  if (!members_.empty()) members_ += ", ";
  members_.append(String(key)).append(": ").append(value);
  return *this;
}

std::string Object::Text() const { return "{" + members_ + "}"; }

std::string Array(const std::vector<std::string>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out.append(i == 0 ? "" : ", ").append(values[i]);
  return out + "]";
}

}  // namespace vemo_cli::json
