// Slim reader/writer locks for POSIX, exclusive mode only: a statically initialisable lock over
// a pthread mutex, so that code shared with Windows locks the same way on both.
#pragma once

#include "posixwin/types.h"

#include <pthread.h>

typedef struct _RTL_SRWLOCK {
  pthread_mutex_t mutex;
} SRWLOCK, *PSRWLOCK;

#define SRWLOCK_INIT {PTHREAD_MUTEX_INITIALIZER}

#ifdef __cplusplus
extern "C" {
#endif
// As on the platform, a lock is not recursive and is released by the thread that acquired it.
POSIXWIN_API void WINAPI InitializeSRWLock(PSRWLOCK lock);
POSIXWIN_API void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock);
POSIXWIN_API void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock);
#ifdef __cplusplus
}
#endif
