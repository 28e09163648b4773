#include "output_file.h"

#include "args.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace vemo_cli {

namespace {

// The files being written, for the signal handler: an interrupted program (Ctrl-C, a kill)
// leaves no part-written file behind. vemo writes one output at a time.
constexpr int kMaxPending = 2;
char g_pending[kMaxPending][4096];
volatile std::sig_atomic_t g_pendingCount = 0;

extern "C" void RemovePendingAndDie(int signal) {
  for (int i = 0; i < g_pendingCount; ++i) unlink(g_pending[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void SetPending(const std::vector<std::string>& paths) {
  static const bool installed = [] {
#ifdef SIGHUP
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingAndDie);
#else
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, RemovePendingAndDie);
#endif
    return true;
  }();
  (void)installed;
  g_pendingCount = 0;  // the handler ignores the names while they are copied in
  int count = 0;
  for (const std::string& path : paths) {
    if (count == kMaxPending || path.size() >= sizeof g_pending[count]) continue;
    std::memcpy(g_pending[count++], path.c_str(), path.size() + 1);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_pendingCount = count;
}

std::string RandomTag() {
  std::random_device device;
  const unsigned value = device();
  static const char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += kDigits[(value >> (4 * i)) & 0xF];
  return tag;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

OutputFile::OutputFile(const std::filesystem::path& target) : target_(target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    throw RunError("cannot write " + PathText(target) + ": no folder " + PathText(folder));
  }
  if (std::filesystem::is_directory(target, error)) throw RunError("cannot write " + PathText(target) + ": it is a folder");
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + std::string.
  std::string name(1, '.');
  name.append(PathText(target.stem())).append(".part-").append(RandomTag()).append(PathText(target.extension()));
  temp_ = target.parent_path() / PathFromUtf8(name);
  pending_ = {temp_.string()};
  SetPending(pending_);
}

void OutputFile::AlsoWrittenAs(const std::filesystem::path& first) {
  pending_.push_back(first.string());
  SetPending(pending_);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  SetPending({});
  std::error_code ignored;
  for (const std::string& path : pending_) std::filesystem::remove(path, ignored);
}

void OutputFile::Commit() {
  std::error_code error;
  std::filesystem::rename(temp_, target_, error);
  if (error) throw RunError("cannot write " + PathText(target_) + ": " + error.message());
  committed_ = true;
  SetPending({});
}

}  // namespace vemo_cli
