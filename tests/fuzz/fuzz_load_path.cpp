// Fuzzes the path conversion: arbitrary UTF-16 (unpaired surrogates, embedded terminators, any
// length) into LoadFile. Each input is read as little-endian 16-bit units. The process works in
// a folder of its own that holds one image under an ASCII name and one under a non-ASCII name,
// so conversions that come out right also open files.
#include <VemoWrapper.h>

#include <windows.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

ReaderHandle reader = nullptr;

// A 1 x 1 grey PNG.
const uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
                        0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A,
                        0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60,
                        0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xAF, 0xA4, 0x71, 0x00, 0x00, 0x00, 0x00, 0x49,
                        0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

bool WriteFile(const char* name) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(kPng, 1, sizeof kPng, f) == sizeof kPng;
  return std::fclose(f) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VEMO_THREADS", "2", 0);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vemo-fuzz-path-" + std::to_string(getpid()));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  reader = VemoReaderCreate();
  if (error || chdir(folder.c_str()) != 0 || reader == nullptr ||
      FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || !WriteFile("a.png") ||
      !WriteFile("\xC3\xA9\xE6\x97\xA5.png")) {  // "é日.png"
    std::fprintf(stderr, "the fuzzing folder cannot be set up\n");
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<WCHAR> path(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) path[i / 2] = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
  LoadFile(reader, path.data());
  return 0;
}
