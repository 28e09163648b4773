// An output that appears whole or not at all: written to a temporary file in the target's folder
// (same file system, so the final rename is atomic) and renamed over the target on Commit. An
// interrupting signal (SIGINT, SIGTERM, SIGHUP) removes the files being written, then ends the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vemo_cli {

// The tool's strings are UTF-8; a path made from one, and its text back as UTF-8 (on Windows a
// path from a narrow string would be read in the ANSI code page).
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathText(const std::filesystem::path& path);

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& target);
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where to write. It keeps the target's extension, for writers that go by it.
  const std::filesystem::path& temp() const { return temp_; }
  // For a writer that writes `first` and renames it to temp() itself: removed too when the
  // program is interrupted or the output is not committed.
  void AlsoWrittenAs(const std::filesystem::path& first);
  // Renames the temporary file to the target; throws RunError on failure.
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::vector<std::string> pending_;  // temp_ and the writer's own names
  bool committed_ = false;
};

}  // namespace vemo_cli
