// Slim reader/writer locks in exclusive mode, over pthread mutexes.
#include "posixwin/sync.h"

extern "C" void WINAPI InitializeSRWLock(PSRWLOCK lock) { *lock = SRWLOCK_INIT; }

extern "C" void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock) { pthread_mutex_lock(&lock->mutex); }

extern "C" void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock) { pthread_mutex_unlock(&lock->mutex); }
