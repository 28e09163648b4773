// The real decoding component on Windows, as a user's program meets it: linked against
// VemoWrapper.dll through its import library (stdcall names), the component registered by
// regsvr32 and found by CoCreateInstance. Run in the folder of the files make_files.sh made;
// the bitmaps themselves are compared with the Linux build's by scripts/test_windows.sh.
#include <VemoWrapper.h>

#include "component/image_component.h"
#include "host/check.h"

#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Wide(const char* utf8) {
  wchar_t text[MAX_PATH];
  return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, MAX_PATH) > 0 ? std::wstring(text) : std::wstring();
}

bool Load(ReaderHandle reader, const std::wstring& path) { return LoadFile(reader, path.c_str()) == 1; }

// The bytes of a view's bitmap, or none when GetBitmap gives null.
std::vector<unsigned char> View(ReaderHandle reader, int x, int y, int w, int h, int level) {
  HBITMAP bitmap = GetBitmap(reader, x, y, w, h, level);
  std::vector<unsigned char> bytes;
  DIBSECTION dib;
  if (bitmap != nullptr && GetObject(bitmap, sizeof dib, &dib) == static_cast<int>(sizeof dib)) {
    const auto* bits = static_cast<const unsigned char*>(dib.dsBm.bmBits);
    bytes.assign(bits, bits + static_cast<size_t>(dib.dsBm.bmWidthBytes) * dib.dsBm.bmHeight);
  }
  DeleteBitmapObject(bitmap);
  return bytes;
}

std::wstring RegistryString(const wchar_t* key, const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  DWORD size = sizeof value;
  return RegGetValueW(HKEY_CLASSES_ROOT, key, name, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS
             ? std::wstring(value)
             : std::wstring();
}

void RegistrationChecks() {
  wchar_t clsid[39];
  StringFromGUID2(CLSID_ImageOpener, clsid, 39);
  const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
  const std::wstring server = RegistryString(key.c_str(), nullptr);
  const std::wstring suffix = L"\\vemo_component.dll";
  CHECK(server.size() > suffix.size() && server.compare(server.size() - suffix.size(), suffix.size(), suffix) == 0);
  CHECK(RegistryString(key.c_str(), L"ThreadingModel") == L"Both");
  IUnknown* opener = nullptr;
  CHECK(SUCCEEDED(CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&opener))));
  if (opener != nullptr) opener->Release();
}

void FileChecks() {
  ReaderHandle reader = VemoReaderCreate();
  CHECK(reader != nullptr);
  // Damaged files give 0 and leave the handle without an image.
  for (const char* bad : {"corrupt.tif", "corrupt.jp2", "missing.tif"}) {
    CHECK_EQ(LoadFile(reader, Wide(bad).c_str()), 0);
    CHECK_EQ(IsFileLoaded(reader), 0);
    CHECK(GetBitmap(reader, 0, 0, 16, 16, 0) == nullptr);
  }
  // Every fixture opens, with its size.
  struct Expected {
    const char* name;
    int width, height;
  };
  for (const Expected& e : {Expected{"jpeg_pyramid.tif", 700, 500}, Expected{"deflate_pyramid.tif", 700, 500},
                            Expected{"striped.tif", 700, 500}, Expected{"grey16_tiled.tif", 600, 400},
                            Expected{"grey16_striped.tif", 600, 400}, Expected{"tiled.jp2", 700, 500}}) {
    CHECK(Load(reader, Wide(e.name)));
    CHECK_EQ(IsFileLoaded(reader), 1);
    CHECK_EQ(GetWidth(reader), e.width);
    CHECK_EQ(GetHeight(reader), e.height);
    CHECK_EQ(View(reader, 10, 10, 100, 100, -1).size(), 156u * 50u);  // 52 pixels (50 rounded up) of 3 bytes a row
  }
  // A path outside ASCII that the ANSI code page holds opens, and shows what the same file does
  // under an ASCII name.
  CHECK(Load(reader, Wide("jpeg_pyramid.tif")));
  const std::vector<unsigned char> ascii = View(reader, 100, 50, 400, 300, -1);
  CHECK(Load(reader, Wide("caf\xc3\xa9.tif")));
  CHECK_EQ(GetWidth(reader), 700);
  CHECK(!ascii.empty() && View(reader, 100, 50, 400, 300, -1) == ascii);
  // An absolute path with its drive letter (C:\...), and one with forward slashes.
  wchar_t full[MAX_PATH];
  CHECK(GetFullPathNameW(L"jpeg_pyramid.tif", MAX_PATH, full, nullptr) > 0);
  CHECK(full[1] == L':');
  CHECK(Load(reader, full));
  CHECK(View(reader, 100, 50, 400, 300, -1) == ascii);
  for (wchar_t* c = full; *c != L'\0'; ++c) {
    if (*c == L'\\') *c = L'/';
  }
  CHECK(Load(reader, full));
  CHECK_EQ(GetWidth(reader), 700);
  // One it cannot hold gives 0 (the file exists: test_windows.sh made it).
  CHECK_EQ(LoadFile(reader, Wide("\xe6\x97\xa5\xe6\x9c\xac.tif").c_str()), 0);
  VemoReaderDestroy(reader);
}

// Several threads drawing views of one handle at once (the worker pool and the shared tile cache
// under contention) get what one thread alone gets.
void ThreadChecks() {
  ReaderHandle reader = VemoReaderCreate();
  CHECK(Load(reader, Wide("tiled.jp2")));
  struct ViewSpec {
    int x, y, w, h, level;
  };
  const ViewSpec specs[] = {{0, 0, 700, 500, -2}, {100, 100, 300, 200, 0}, {50, 60, 200, 100, 2}, {0, 0, 700, 500, -4}};
  std::vector<std::vector<unsigned char>> alone;
  for (const ViewSpec& v : specs) alone.push_back(View(reader, v.x, v.y, v.w, v.h, v.level));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < 8; ++round) {
        const size_t i = static_cast<size_t>(t + round) % 4;
        const ViewSpec& v = specs[i];
        if (View(reader, v.x, v.y, v.w, v.h, v.level) != alone[i]) ++mismatches;
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  CHECK_EQ(mismatches.load(), 0);
  for (const std::vector<unsigned char>& bytes : alone) CHECK(!bytes.empty());
  VemoReaderDestroy(reader);
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::printf("real: COM does not initialise\n");
    return 1;
  }
  RegistrationChecks();
  FileChecks();
  ThreadChecks();
  CoUninitialize();
  std::printf("real: %d passed, %d failed\n", host_test::g_passed, host_test::g_failed);
  return host_test::g_failed == 0 ? 0 : 1;
}
