// Code-page conversion for POSIX. The ANSI code page (CP_ACP) is UTF-8 here, as on a
// UTF-8 locale; WCHAR strings are UTF-16.
#pragma once

#include "posixwin/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

#ifdef __cplusplus
extern "C" {
#endif
// Windows semantics: a length of -1 converts through the terminator; an output size of 0 returns
// the size needed; a too-small buffer gives 0 with ERROR_INSUFFICIENT_BUFFER. Lone surrogates and
// malformed UTF-8 become U+FFFD unless the ERR_INVALID_CHARS flag asks for failure.
POSIXWIN_API int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length,
                                            LPSTR out, int out_size, LPCCH default_char, LPBOOL used_default);
POSIXWIN_API int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes, int byte_length,
                                            LPWSTR out, int out_size);
POSIXWIN_API int WINAPI lstrlenW(LPCWSTR s);
#ifdef __cplusplus
}

// The platform's wcslen measures 16-bit strings; WCHAR strings here are char16_t.
inline size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
#endif
