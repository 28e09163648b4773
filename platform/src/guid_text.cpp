// GUIDs as text, for StringFromGUID2 and for the names of registration files.
#include "guid_text.h"

#include <cstdio>

namespace posixwin {

void FormatGuid(REFGUID guid, char (&out)[kGuidTextLength + 1]) {
  std::snprintf(out, sizeof out, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

}  // namespace posixwin

// Returns the characters written including the terminator, or 0 when size cannot hold them.
extern "C" HRESULT WINAPI StringFromGUID2(REFGUID guid, WCHAR* out, int size) {
  if (out == nullptr || size < posixwin::kGuidTextLength + 1) return 0;
  char text[posixwin::kGuidTextLength + 1];
  posixwin::FormatGuid(guid, text);
  for (int i = 0; i <= posixwin::kGuidTextLength; ++i) out[i] = static_cast<WCHAR>(text[i]);
  return posixwin::kGuidTextLength + 1;
}
