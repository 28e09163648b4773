#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace vemo_test {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    Space();
    if (at_ != s_.size()) Fail();
    return value;
  }

 private:
  [[noreturn]] void Fail() { throw std::invalid_argument("not JSON at " + std::to_string(at_)); }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail();
  }
  bool Word(const char* word) {
    const std::string w(word);
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  std::string Str() {
    Expect('"');
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      const char c = s_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) Fail();
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) Fail();
      const char e = s_[at_++];
      const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      if (const size_t i = simple.find(e); i != std::string::npos) {
        out += meant[i];
      } else if (e == 'u' && at_ + 4 <= s_.size()) {
        const long code = std::strtol(s_.substr(at_, 4).c_str(), nullptr, 16);
        at_ += 4;
        if (code >= 0x80) Fail();  // the tools escape control characters only
        out += static_cast<char>(code);
      } else {
        Fail();
      }
    }
    Expect('"');
    return out;
  }

  JsonValue Value() {
    Space();
    if (at_ >= s_.size()) Fail();
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      auto object = std::make_shared<JsonObject>();
      if (!Take('}')) {
        do {
          Space();
          const std::string key = Str();
          Expect(':');
          if (!object->emplace(key, Value()).second) Fail();  // a key twice
        } while (Take(','));
        Expect('}');
      }
      return {object};
    }
    if (c == '[') {
      ++at_;
      auto array = std::make_shared<JsonArray>();
      if (!Take(']')) {
        do array->push_back(Value());
        while (Take(','));
        Expect(']');
      }
      return {array};
    }
    if (c == '"') return {Str()};
    if (Word("true")) return {true};
    if (Word("false")) return {false};
    if (Word("null")) return {nullptr};
    const char* begin = s_.c_str() + at_;
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    if (end == begin || !(c == '-' || (c >= '0' && c <= '9'))) Fail();
    at_ += static_cast<size_t>(end - begin);
    return {number};
  }

  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(const std::string& text) {
  try {
    return Parser(text).Document();
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace vemo_test
