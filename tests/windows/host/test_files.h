// Empty files for LoadFile to open, in a fresh folder under the temporary folder. The component
// opens any existing file, so what matters is the name: ASCII, characters of code page 1252, and
// characters it cannot hold.
#pragma once

#include <string>
#include <vector>

struct TestFiles {
  std::wstring folder;
  std::wstring ascii;               // plain.img
  std::vector<std::wstring> western;  // é, ü, Ü, à: in code page 1252, in names and in a folder name
  std::wstring unrepresentable;     // an existing file with CJK characters in its name
  std::wstring lookAlike;           // no file: a fullwidth a, whose best fit names ascii's file
  std::wstring missing;             // a name no file has

  TestFiles();
  ~TestFiles();
  TestFiles(const TestFiles&) = delete;
  TestFiles& operator=(const TestFiles&) = delete;

  bool created = false;

 private:
  std::vector<std::wstring> made_;  // files, then folders, in the order they were made
};
