// Conversion of a host's UTF-16 path to the ANSI code page, for the component's Open.
#pragma once

#include <windows.h>

#include <memory>

class AnsiPath {
 public:
  // A null path, one longer than 0x3FFFFFFF units, or one whose conversion fails gives a null
  // result; Open then decides what a null path means.
  explicit AnsiPath(const WCHAR* path);
  const char* get() const { return buffer_.get(); }
  // False when the code page cannot represent the path: the conversion put a default character
  // or a best-fit look-alike (a fullwidth A as a plain A, a lone surrogate as U+FFFD) in place of
  // one of its characters, so the bytes name some other file. Such a path must not be opened.
  bool faithful() const { return faithful_; }

 private:
  std::unique_ptr<char[]> buffer_;
  bool faithful_ = true;
};
