#include "com/image_opener.h"

#include "com/catalog.h"
#include "com/com_object.h"
#include "com/image_source.h"
#include "com/open_report.h"
#include "component/image_catalog.h"
#include "component/image_diagnostics.h"
#include "core/dataset_name.h"
#include "core/format.h"
#include "core/local_file.h"
#include "core/reason.h"
#include "scene/display_stretch.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace vemo::component {
namespace {

// The first format of the table that opens the file; each decline is reported with its reason.
std::unique_ptr<RasterBackend> OpenBackend(const char* path) {
  OpenContext context;
  context.path = path;
  context.subdataset = ParseDatasetName(path).kind == NameKind::kSubdataset;
  if (!context.subdataset) context.headBytes = ReadFileHead(path, context.head, sizeof context.head);
  StartOpenReport(path);
  std::string declines;
  for (const FormatEntry& format : Formats()) {
    ClearReason();
    if (std::unique_ptr<RasterBackend> backend = format.open(context)) {
      ReportFormat(format.name, "opened");
      return backend;
    }
    const std::string reason = LastReason()[0] != '\0' ? LastReason() : "declined without a reason";
    ReportFormat(format.name, ("declined: " + reason).c_str());
    declines = reason;
    if (context.refused) break;
  }
  // What the last format, the one that reads the most, found wrong is the likeliest cause.
  Fail("%s", declines.c_str());
  return nullptr;
}

HRESULT OpenSource(const char* path, IImageSource** source) {
  if (!IsReadableLocalDataset(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::unique_ptr<RasterBackend> backend = OpenBackend(path);
  if (!backend) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  DisplayStretch stretch;
  if (!backend->Info().EightBit()) {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<DisplayStretch> measured = DisplayStretch::Measure(*backend);
    Trace("display stretch measured in %.1f ms",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!measured) {
      AddContext("measuring the display stretch");
      return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    }
    stretch = *measured;
    ReportStretch(stretch.Low(), stretch.High(), stretch.Samples());
  }
  *source = NewImageSource(std::move(backend), stretch);
  if (*source == nullptr) Fail("out of memory");
  return *source != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The diagnostics' texts are cut to the buffer without a sign of it.
HRESULT CopyText(const char* text, char* out, int32_t size) {
  const HRESULT copied = CopyWhole(text, out, size);
  return FAILED(copied) ? copied : S_OK;
}

class ImageOpener final : public ComObject<IImageOpener>, public IImageDiagnostics, public IImageCatalog {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object != nullptr && riid == IID_IImageDiagnostics) {
      *object = static_cast<IImageDiagnostics*>(this);
      AddRef();
      return S_OK;
    }
    if (object != nullptr && riid == IID_IImageCatalog) {
      *object = static_cast<IImageCatalog*>(this);
      AddRef();
      return S_OK;
    }
    return QueryOwnInterface(riid, IID_IImageOpener, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ComObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ComObject::Release(); }

  HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t, IImageSource** source) override {
    if (source == nullptr) return E_POINTER;
    *source = nullptr;
    ClearReason();
    if (path == nullptr || path[0] == '\0') {
      Fail("no path");
      return E_INVALIDARG;
    }
    try {
      const HRESULT result = OpenSource(path, source);
      // The formats that declined before one opened it left their reasons: none of them failed.
      if (SUCCEEDED(result)) ClearReason();
      return result;
    } catch (const std::bad_alloc&) {
      Fail("out of memory");
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE GetLastReason(char* text, int32_t size) override {
    return CopyText(LastReason(), text, size);
  }
  HRESULT STDMETHODCALLTYPE GetLastOpenReport(char* text, int32_t size) override {
    return CopyText(LastOpenReport(), text, size);
  }

  HRESULT STDMETHODCALLTYPE GetFormats(char* text, int32_t size) override {
    try {
      return CopyWhole(FormatLines(), text, size);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE GetSubimages(const char* path, char* text, int32_t size) override {
    if (text == nullptr) return E_POINTER;
    if (size < 1) return E_INVALIDARG;
    try {
      std::string lines;
      const HRESULT listed = SubimageLines(path, &lines);
      return FAILED(listed) ? listed : CopyWhole(lines, text, size);
    } catch (const std::bad_alloc&) {
      Fail("out of memory");
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE GetLastOpenStretch(char* text, int32_t size) override {
    return CopyText(LastOpenStretch(), text, size);
  }
};

}  // namespace

IImageOpener* NewImageOpener() { return new (std::nothrow) ImageOpener(); }

}  // namespace vemo::component
