// A small JSON reader for the tests of the tools' --json output: strict enough that a malformed
// document fails (trailing text, bad escapes, a missing comma), loose nowhere else.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vemo_test {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>> v;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
  bool IsNumber() const { return std::holds_alternative<double>(v); }
  bool IsString() const { return std::holds_alternative<std::string>(v); }
  bool IsBool() const { return std::holds_alternative<bool>(v); }
  bool IsObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(v); }
  bool IsArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(v); }
  double Number() const { return std::get<double>(v); }
  const std::string& String() const { return std::get<std::string>(v); }
  bool Bool() const { return std::get<bool>(v); }
  const JsonArray& Array() const { return *std::get<std::shared_ptr<JsonArray>>(v); }
  // A member of an object; throws std::out_of_range when absent and std::bad_variant_access
  // when this is not an object, so a test fails on a missing field instead of crashing.
  const JsonValue& operator[](const std::string& key) const { return std::get<std::shared_ptr<JsonObject>>(v)->at(key); }
  bool Has(const std::string& key) const {
    return IsObject() && std::get<std::shared_ptr<JsonObject>>(v)->count(key) == 1;
  }
};

// The one JSON value in `text` (whitespace around it allowed); nothing when it is not JSON.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace vemo_test
