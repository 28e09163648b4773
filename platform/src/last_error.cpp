// The calling thread's last-error code, as the platform keeps it per thread.
#include "posixwin/types.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError(void) { return last_error; }

extern "C" void WINAPI SetLastError(DWORD error) { last_error = error; }
