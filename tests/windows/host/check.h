// A tiny check macro for the host test: every check counts, a failed one prints where and what.
#pragma once

#include <cstdio>

namespace host_test {

inline int g_passed = 0;
inline int g_failed = 0;

inline bool Record(bool ok, const char* what, const char* file, int line) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("%s:%d: check failed: %s\n", file, line, what);
  }
  return ok;
}

inline bool RecordEqual(long long actual, long long expected, const char* what, const char* file, int line) {
  if (actual != expected) std::printf("%s:%d: %lld, expected %lld\n", file, line, actual, expected);
  return Record(actual == expected, what, file, line);
}

}  // namespace host_test

#define CHECK(condition) ::host_test::Record(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                   \
  ::host_test::RecordEqual(static_cast<long long>(actual), static_cast<long long>(expected),         \
                           #actual " == " #expected, __FILE__, __LINE__)
