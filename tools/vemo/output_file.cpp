#include "output_file.h"

#include "args.h"

#include <random>
#include <system_error>

namespace vemo_cli {

namespace {

std::string RandomTag() {
  std::random_device device;
  const unsigned value = device();
  static const char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += kDigits[(value >> (4 * i)) & 0xF];
  return tag;
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target) : target_(target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    throw RunError("cannot write " + target.string() + ": no folder " + folder.string());
  }
  if (std::filesystem::is_directory(target, error)) throw RunError("cannot write " + target.string() + ": it is a folder");
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + std::string.
  std::string name(1, '.');
  name.append(target.stem().string()).append(".part-").append(RandomTag()).append(target.extension().string());
  temp_ = target.parent_path() / name;
}

OutputFile::~OutputFile() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
}

void OutputFile::Commit() {
  std::error_code error;
  std::filesystem::rename(temp_, target_, error);
  if (error) throw RunError("cannot write " + target_.string() + ": " + error.message());
  committed_ = true;
}

}  // namespace vemo_cli
