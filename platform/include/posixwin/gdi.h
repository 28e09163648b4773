// GDI subset for POSIX: device-independent bitmap sections kept in a process-wide handle table.
#pragma once

#include "posixwin/types.h"

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#ifdef __cplusplus
extern "C" {
#endif
// Validates like the platform: a null header, a header size below 40, width <= 0, height 0,
// planes other than 1, a bit count other than 1, 4, 8, 16, 24 or 32, compression other than
// BI_RGB (or BI_BITFIELDS at 16 and 32 bits), usage other than DIB_RGB_COLORS or DIB_PAL_COLORS,
// a file-mapping section (not provided here) or an image over INT32_MAX bytes fail with null, and
// *bits (when bits is not null) is null. A negative height makes a top-down bitmap; rows are padded
// to 4 bytes. The pixels start zeroed.
POSIXWIN_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                             HANDLE section, DWORD offset);
// Not of the Windows API: a section made and refused as CreateDIBSection makes and refuses one
// without a file mapping, whose pixels are left as the memory held them (a reused block keeps an
// earlier bitmap's pixels). For a caller that writes every byte before anyone reads one.
POSIXWIN_API HBITMAP WINAPI PosixwinCreateDIBSectionForOverwrite(const BITMAPINFO* info, UINT usage, void** bits);
// FALSE for null, unknown, forged or already deleted handles.
POSIXWIN_API BOOL WINAPI DeleteObject(HGDIOBJ object);
// Fills a BITMAP (size >= sizeof(BITMAP)) or DIBSECTION (size >= sizeof(DIBSECTION)) and returns
// the bytes written; with a null buffer returns sizeof(BITMAP), as the platform does; 0 for an
// invalid handle or a smaller size. BITMAP.bmHeight counts rows; DIBSECTION.dsBmih keeps the sign
// of the height as created, with biSizeImage filled in.
POSIXWIN_API int WINAPI GetObjectA(HANDLE object, int size, void* out);
POSIXWIN_API int WINAPI GetObjectW(HANDLE object, int size, void* out);
#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define GetObject GetObjectW
#else
#define GetObject GetObjectA
#endif
