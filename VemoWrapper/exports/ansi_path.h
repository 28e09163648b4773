// Conversion of a host's UTF-16 path to the ANSI code page, for the component's Open.
#pragma once

#include <windows.h>

#include <memory>

class AnsiPath {
 public:
  // A null path, one longer than 0x3FFFFFFF units, or one the code page cannot take gives a
  // null result; Open then decides what a null path means.
  explicit AnsiPath(const WCHAR* path);
  const char* get() const { return buffer_.get(); }

 private:
  std::unique_ptr<char[]> buffer_;
};
