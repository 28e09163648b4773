// The library's trace hook. Calls mark the stages of GetBitmap; the hook writes nothing.
#pragma once

void WriteTrace(const char* file, const char* message, ...);
