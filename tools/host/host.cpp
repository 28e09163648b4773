#include "host.h"

#include "component/image_component.h"

#include <algorithm>
#include <cmath>

namespace vemo_host {

ComSession::ComSession() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ComSession::~ComSession() {
  if (ok()) CoUninitialize();
}

namespace {

// The UTF-16 form of a UTF-8 string; false when the text is not valid UTF-8.
bool ToUtf16(const std::string& utf8, std::u16string* out) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return false;
  std::u16string text(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, reinterpret_cast<LPWSTR>(text.data()), n) != n) {
    return false;
  }
  text.resize(static_cast<size_t>(n) - 1);  // the terminator stays implicit
  *out = std::move(text);
  return true;
}

}  // namespace

double MagnificationOfLevel(int level) { return level <= 0 ? std::pow(2.0, level) : std::pow(2.0, level - 1); }

namespace {

// Truncates toward zero, saturating far beyond any bitmap size so that the cast stays defined.
int64_t TruncSaturated(double v) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  return static_cast<int64_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

BitmapSize BitmapSizeAt(int width, int height, int level) {
  const double m = MagnificationOfLevel(level);
  BitmapSize size;
  size.scaledWidth = TruncSaturated(width * m);
  size.scaledHeight = TruncSaturated(height * m);
  size.dibWidth = size.scaledWidth - size.scaledWidth % 4 + 4;
  return size;
}

std::string ComponentPath(const std::string& utf8) {
#ifdef _WIN32
  std::u16string wide;
  if (!ToUtf16(utf8, &wide)) return "";
  const auto* text = reinterpret_cast<const wchar_t*>(wide.c_str());
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return "";
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi.data(), n, nullptr, &lossy);
  ansi.resize(static_cast<size_t>(n) - 1);
  return lossy ? "" : ansi;
#else
  return utf8;
#endif
}

Reader::Reader() : handle_(VemoReaderCreate()) {}

Reader::~Reader() { VemoReaderDestroy(handle_); }

bool Reader::Load(const std::string& path) {
  std::u16string wide;
  if (!valid() || !ToUtf16(path, &wide)) return false;
  return LoadFile(handle_, reinterpret_cast<const WCHAR*>(wide.c_str())) == 1;
}

Bitmap::Bitmap(HBITMAP bitmap) : bitmap_(bitmap) {
  DIBSECTION ds{};
  if (bitmap_ == nullptr || GetObject(bitmap_, sizeof ds, &ds) != static_cast<int>(sizeof ds)) return;
  if (ds.dsBm.bmBitsPixel != 24 || ds.dsBmih.biHeight <= 0 || ds.dsBm.bmBits == nullptr) return;
  bits_ = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  width_ = ds.dsBm.bmWidth;
  height_ = ds.dsBm.bmHeight;
  stride_ = ds.dsBm.bmWidthBytes;
}

Bitmap::~Bitmap() {
  if (bitmap_ != nullptr) DeleteBitmapObject(bitmap_);
}

HRESULT ProbeComponent() {
  IImageOpener* opener = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                                          reinterpret_cast<void**>(&opener));
  if (opener != nullptr) opener->Release();
  return result;
}

void* QueryComponent(const IID& iid) {
  IImageOpener* opener = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                              reinterpret_cast<void**>(&opener))) ||
      opener == nullptr) {
    if (opener != nullptr) opener->Release();
    return nullptr;
  }
  void* object = nullptr;
  if (FAILED(opener->QueryInterface(iid, &object))) object = nullptr;
  opener->Release();
  return object;
}

}  // namespace vemo_host
