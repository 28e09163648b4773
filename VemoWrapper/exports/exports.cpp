// The library's face toward its host: the reader handle's life cycle, opening a file through the
// decoding component, size queries and bitmap deletion.
#include "VemoWrapper.h"

#include "component/image_component.h"
#include "exports/ansi_path.h"
#include "exports/reader_handle.h"

#include <utility>

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

extern "C" {

VEMO_EXPORT ReaderHandle WINAPI VemoReaderCreate(void) { return CreateReaderHandle(); }

VEMO_EXPORT void WINAPI VemoReaderDestroy(ReaderHandle handle) { DestroyReaderHandle(handle); }

VEMO_EXPORT int WINAPI LoadFile(ReaderHandle handle, const WCHAR* path) {
  if (!ReaderHandleIsLive(handle)) return 0;
  IImageOpener* opener = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                                           reinterpret_cast<void**>(&opener));
  if (FAILED(created) || opener == nullptr) {
    if (opener != nullptr) opener->Release();
    return 0;
  }
  const AnsiPath ansi(path);
  // A path the code page could only approximate names another file, which must not be opened.
  if (!ansi.faithful()) {
    opener->Release();
    return 0;
  }
  // The new image is opened beside the old one, so that a failed open keeps the handle's image
  // and a successful one does not leak it.
  IImageSource* opened = nullptr;
  const HRESULT result = opener->Open(ansi.get(), 0, &opened);
  opener->Release();
  // A pointer left behind by a failed Open breaks the component's contract and is not trusted
  // with a Release.
  if (FAILED(result) || opened == nullptr) return 0;
  ImageRef image = AdoptImage(opened);
  // Calls still working on the previous image hold references of their own to it; a handle
  // destroyed meanwhile takes no image.
  return image != nullptr && ReplaceReaderImage(handle, std::move(image)) ? 1 : 0;
}

VEMO_EXPORT int WINAPI IsFileLoaded(ReaderHandle handle) { return ReaderImage(handle) != nullptr ? 1 : 0; }

}  // extern "C"

namespace {
// Each call asks the component anew; nothing is cached. A handle with no image, or a description
// the component failed to fill, gives an empty one.
ImageDescription DescribeImage(ReaderHandle handle) {
  ImageDescription description{};
  const ImageRef image = ReaderImage(handle);
  if (image == nullptr || FAILED(image->GetDescription(&description))) return ImageDescription{};
  return description;
}
}  // namespace

extern "C" {

VEMO_EXPORT int WINAPI GetWidth(ReaderHandle handle) { return DescribeImage(handle).width; }

VEMO_EXPORT int WINAPI GetHeight(ReaderHandle handle) { return DescribeImage(handle).height; }

VEMO_EXPORT int WINAPI DeleteBitmapObject(HBITMAP bitmap) { return DeleteObject(bitmap) ? 1 : 0; }

}  // extern "C"
