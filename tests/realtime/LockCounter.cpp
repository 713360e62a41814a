/*
 * Puts the binary's own pthread lock functions in front of glibc's: each adds to a per-thread
 * total while counting is on, then calls the library's function, so locking works as before. A
 * LockCounter remembers the total at its start and reports the difference. The total itself is not
 * set back between counters. Without glibc the counter is a stub that reports 0.
 */
#include "LockCounter.h"

#if defined(__GLIBC__)
    #include <dlfcn.h>
    #include <pthread.h>

namespace
{
thread_local bool countingLocks = false;
thread_local size_t locksTaken = 0;

// RTLD_NEXT searches only the objects after this one, so it finds the library's function. A plain
// lookup could return the wrapper below, which would then call itself without end.
template <typename Function>
Function* next (const char* name)
{
    return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
}

using MutexLock = int (pthread_mutex_t*);
using RwLock = int (pthread_rwlock_t*);

// The C library's own functions, looked up once while the binary starts.
MutexLock* const libraryMutexLock = next<MutexLock> ("pthread_mutex_lock");
RwLock* const libraryReadLock = next<RwLock> ("pthread_rwlock_rdlock");
RwLock* const libraryWriteLock = next<RwLock> ("pthread_rwlock_wrlock");
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    // Calls made before this file's statics are set find the library's function themselves.
    auto* real = libraryMutexLock != nullptr ? libraryMutexLock : next<MutexLock> ("pthread_mutex_lock");
    return real (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    auto* real = libraryReadLock != nullptr ? libraryReadLock : next<RwLock> ("pthread_rwlock_rdlock");
    return real (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    auto* real = libraryWriteLock != nullptr ? libraryWriteLock : next<RwLock> ("pthread_rwlock_wrlock");
    return real (lock);
}

LockCounter::LockCounter() : start (locksTaken), wasCounting (countingLocks) { countingLocks = true; }
// Restores the earlier flag rather than clearing it, so an outer counter goes on counting after an
// inner one ends. The flag is thread-local, so destroy a counter on the thread that built it.
LockCounter::~LockCounter() { countingLocks = wasCounting; }
size_t LockCounter::getCount() const { return locksTaken - start; }
bool LockCounter::seesLocks() { return true; }
#else
LockCounter::LockCounter() : start (0), wasCounting (false) {}
LockCounter::~LockCounter() = default;
size_t LockCounter::getCount() const { return 0; }
bool LockCounter::seesLocks() { return false; }
#endif
