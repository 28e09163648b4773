#include "com/catalog.h"

#include "core/dataset_name.h"
#include "core/format.h"
#include "core/reason.h"

#include <cstring>

namespace vemo::component {

std::string FormatLines() {
  std::string lines;
  for (const FormatEntry& format : Formats()) {
    lines += std::string(format.name) + "\t" + format.accepts + "\n";
    if (format.kinds == nullptr) continue;
    const std::string kinds = format.kinds();
    for (std::size_t at = 0; at < kinds.size();) {
      const std::size_t end = kinds.find('\n', at);
      lines += '\t';
      lines += kinds.substr(at, end - at);
      lines += '\n';
      at = end == std::string::npos ? kinds.size() : end + 1;
    }
  }
  return lines;
}

HRESULT SubimageLines(const char* path, std::string* lines) {
  ClearReason();
  lines->clear();
  if (!IsReadableLocalDataset(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  for (const FormatEntry& format : Formats()) {
    if (format.subimages == nullptr) continue;
    if (!format.subimages(path, lines)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    return S_OK;
  }
  return S_OK;
}

HRESULT CopyWhole(const std::string& text, char* out, int32_t size) {
  if (out == nullptr) return E_POINTER;
  if (size < 1) return E_INVALIDARG;
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n == text.size() ? S_OK : S_FALSE;
}

}  // namespace vemo::component
