// A reader handle's whole life on a thread with COM: opening files by ASCII and non-ASCII paths,
// the size queries, failed opens, bitmap deletion and destruction.
#include "host_checks.h"

#include "check.h"
#include "synthetic_image.h"

#include <cstdio>

void CheckLifeCycle(const VemoLibrary& library, const TestFiles& files) {
  // The non-ASCII names below are in code page 1252, which Wine takes from the locale.
  CHECK_EQ(GetACP(), 1252);

  for (const std::wstring& path : files.western) {
    const ReaderHandle handle = library.VemoReaderCreate();
    if (!CHECK(handle != nullptr)) return;
    CHECK_EQ(library.IsFileLoaded(handle), 0);
    if (!CHECK_EQ(library.LoadFile(handle, path.c_str()), 1)) std::printf("  path %ls\n", path.c_str());
    CHECK_EQ(library.IsFileLoaded(handle), 1);
    library.VemoReaderDestroy(handle);
  }

  const ReaderHandle handle = library.VemoReaderCreate();
  if (!CHECK(handle != nullptr)) return;
  // A name that the ANSI code page cannot hold is refused, though its file exists; so is one
  // whose best-fit conversion (a fullwidth a as a plain a) names another file that exists; a
  // name no file has is not found. All leave the handle empty.
  CHECK_EQ(library.LoadFile(handle, files.unrepresentable.c_str()), 0);
  CHECK_EQ(library.LoadFile(handle, files.lookAlike.c_str()), 0);
  CHECK_EQ(library.LoadFile(handle, files.missing.c_str()), 0);
  CHECK_EQ(library.LoadFile(handle, nullptr), 0);
  CHECK_EQ(library.IsFileLoaded(handle), 0);

  CHECK_EQ(library.LoadFile(handle, files.ascii.c_str()), 1);
  CHECK_EQ(library.IsFileLoaded(handle), 1);
  CHECK_EQ(library.GetWidth(handle), synthetic::kWidth);
  CHECK_EQ(library.GetHeight(handle), synthetic::kHeight);
  // A failed open keeps the image that was open.
  CHECK_EQ(library.LoadFile(handle, files.missing.c_str()), 0);
  CHECK_EQ(library.IsFileLoaded(handle), 1);
  CHECK_EQ(library.GetWidth(handle), synthetic::kWidth);

  const HBITMAP bitmap = library.GetBitmap(handle, 0, 0, 64, 64, 1);
  CHECK(bitmap != nullptr);
  // The bitmap is the host's: it outlives the handle, and deleting it twice fails the second time.
  library.VemoReaderDestroy(handle);
  BITMAP info{};
  CHECK_EQ(GetObjectW(bitmap, sizeof info, &info), sizeof info);
  CHECK_EQ(library.DeleteBitmapObject(bitmap), 1);
  CHECK_EQ(library.DeleteBitmapObject(bitmap), 0);
  CHECK_EQ(library.DeleteBitmapObject(nullptr), 0);
  library.VemoReaderDestroy(nullptr);
}
