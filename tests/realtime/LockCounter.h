#pragma once

#include <cstddef>

/** Counts the blocking locks this thread takes while it lives. With glibc the
    binary's own pthread lock functions come before the C library's, so every
    mutex and read-write lock (JUCE's CriticalSection and WaitableEvent,
    std::mutex) passes through them on its way to glibc; try-locks are allowed
    on the audio thread and are not counted. Elsewhere the count stays 0.
*/
struct LockCounter
{
    LockCounter();
    ~LockCounter();

    size_t getCount() const;

    /** Whether this build sees locks at all. */
    static bool seesLocks();

private:
    const size_t start;
    const bool wasCounting;
};
