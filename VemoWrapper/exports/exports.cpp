// The library's face toward its host: the reader handle's life cycle, opening a file through the
// decoding component, size queries and bitmap deletion.
#include "VemoWrapper.h"

#include "component/image_component.h"
#include "exports/ansi_path.h"
#include "exports/reader_handle.h"

#include <cstdlib>

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

extern "C" {

VEMO_EXPORT ReaderHandle WINAPI VemoReaderCreate(void) {
  auto** cell = static_cast<IImageSource**>(std::malloc(sizeof(IImageSource*)));
  if (cell == nullptr) return nullptr;
  *cell = nullptr;
  return cell;
}

VEMO_EXPORT void WINAPI VemoReaderDestroy(ReaderHandle handle) {
  if (handle == nullptr) return;
  if (IImageSource* source = *ReaderCell(handle)) source->Release();
  std::free(handle);
}

VEMO_EXPORT int WINAPI LoadFile(ReaderHandle handle, const WCHAR* path) {
  if (handle == nullptr) return 0;
  IImageOpener* opener = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                                           reinterpret_cast<void**>(&opener));
  if (FAILED(created) || opener == nullptr) {
    if (opener != nullptr) opener->Release();
    return 0;
  }
  const AnsiPath ansi(path);
  // The new image is opened beside the old one, so that a failed open keeps the handle's image
  // and a successful one does not leak it.
  IImageSource* opened = nullptr;
  const HRESULT result = opener->Open(ansi.get(), 0, &opened);
  opener->Release();
  // A pointer left behind by a failed Open breaks the component's contract and is not trusted
  // with a Release.
  if (FAILED(result) || opened == nullptr) return 0;
  IImageSource** cell = ReaderCell(handle);
  if (IImageSource* previous = *cell) previous->Release();
  *cell = opened;
  return 1;
}

VEMO_EXPORT int WINAPI IsFileLoaded(ReaderHandle handle) { return ReaderSource(handle) != nullptr ? 1 : 0; }

}  // extern "C"

namespace {
// Each call asks the component anew; nothing is cached. A handle with no image, or a description
// the component failed to fill, gives an empty one.
ImageDescription DescribeImage(ReaderHandle handle) {
  ImageDescription description{};
  IImageSource* source = ReaderSource(handle);
  if (source == nullptr || FAILED(source->GetDescription(&description))) return ImageDescription{};
  return description;
}
}  // namespace

extern "C" {

VEMO_EXPORT int WINAPI GetWidth(ReaderHandle handle) { return DescribeImage(handle).width; }

VEMO_EXPORT int WINAPI GetHeight(ReaderHandle handle) { return DescribeImage(handle).height; }

VEMO_EXPORT int WINAPI DeleteBitmapObject(HBITMAP bitmap) { return DeleteObject(bitmap) ? 1 : 0; }

}  // extern "C"
