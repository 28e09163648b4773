// The registry form of a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
#pragma once

#include "posixwin/com.h"

namespace posixwin {

inline constexpr int kGuidTextLength = 38;  // without the terminator

// Writes the 38 characters and a terminator into out.
void FormatGuid(REFGUID guid, char (&out)[kGuidTextLength + 1]);

}  // namespace posixwin
