#include "catalog.h"

#include "component/image_catalog.h"
#include "host.h"

#include <vector>

namespace vemo_host {
namespace {

// Calls `get` with a buffer grown until the text fits; nothing when it fails.
template <typename Get>
std::optional<std::string> AskCatalog(Get get) {
  auto* catalog = static_cast<IImageCatalog*>(QueryComponent(IID_IImageCatalog));
  if (catalog == nullptr) return std::nullopt;
  std::vector<char> text(16384);
  HRESULT got;
  while ((got = get(catalog, text.data(), static_cast<int32_t>(text.size()))) == S_FALSE && text.size() < (1u << 26)) {
    text.resize(text.size() * 4);
  }
  catalog->Release();
  if (FAILED(got)) return std::nullopt;
  return std::string(text.data());
}

}  // namespace

std::string ComponentFormats() {
  return AskCatalog([](IImageCatalog* c, char* text, int32_t size) { return c->GetFormats(text, size); })
      .value_or("");
}

std::optional<std::string> ComponentSubimages(const std::string& path) {
  return AskCatalog(
      [&](IImageCatalog* c, char* text, int32_t size) { return c->GetSubimages(ComponentPath(path).c_str(), text, size); });
}

}  // namespace vemo_host
