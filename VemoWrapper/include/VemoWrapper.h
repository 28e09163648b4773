/* VemoWrapper: display large multi-resolution raster images.
 *
 * A host creates a reader handle, opens an image file into it, asks its size, asks for any
 * rectangle at any zoom level as a 24-bit bottom-up DIB section, draws it, deletes it with
 * DeleteBitmapObject, and finally destroys the handle. COM must be initialised on every thread
 * that calls LoadFile; the library never initialises it.
 *
 * Threads: every function may be called on one handle from several threads at once. A call works
 * on the image the handle held when it began, kept alive by a reference of the call's own, and
 * sees that image whole; LoadFile swaps a new image in, and the old one goes when the last call
 * using it returns. After VemoReaderDestroy the handle is refused by every function (0 or null),
 * also a handle value never made; calls already running finish on their own reference.
 */
#ifndef VEMOWRAPPER_H
#define VEMOWRAPPER_H

#include <windows.h>

#if defined(VEMOWRAPPER_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define VEMO_EXPORT __attribute__((visibility("default")))
#else
#define VEMO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque, pointer-sized handle: null or an open reader. */
typedef void* ReaderHandle;

/* 1 if the GDI object was deleted, else 0 (null, unknown or already deleted handles). */
VEMO_EXPORT int WINAPI DeleteBitmapObject(HBITMAP bitmap);
/* A new 24-bit bottom-up DIB section of the rectangle (x, y, width, height) at zoom `level`
 * (level <= 0: magnification 2^level; level >= 1: 2^(level-1)), or null. The bitmap's width is
 * the scaled width rounded up to the next multiple of 4 strictly above it. A negative width or
 * height, or a bitmap too large for 32-bit sizes, gives null. */
VEMO_EXPORT HBITMAP WINAPI GetBitmap(ReaderHandle handle, int x, int y, int width, int height, int level);
/* The open image's height and width in pixels; 0 without an image. */
VEMO_EXPORT int WINAPI GetHeight(ReaderHandle handle);
VEMO_EXPORT int WINAPI GetWidth(ReaderHandle handle);
/* 1 if the handle holds an open image, else 0. */
VEMO_EXPORT int WINAPI IsFileLoaded(ReaderHandle handle);
/* Opens the file named by a zero-terminated UTF-16 path; 1 on success, else 0. A path the ANSI
 * code page cannot represent exactly gives 0. On failure a handle that held an image keeps it. */
VEMO_EXPORT int WINAPI LoadFile(ReaderHandle handle, const WCHAR* path);
/* A new, empty handle, or null when memory is exhausted or too many handles are live. */
VEMO_EXPORT ReaderHandle WINAPI VemoReaderCreate(void);
/* Ends the handle: its image is released once no call uses it; bitmaps made from it stay the
 * host's. Null, destroyed and unknown handles are ignored. */
VEMO_EXPORT void WINAPI VemoReaderDestroy(ReaderHandle handle);

#ifdef __cplusplus
}
#endif

#endif
