#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made on the current thread while a guard is alive.
    The binary that compiles this replaces the global allocation functions, so
    anything that allocates inside a guarded scope is seen, JUCE's own code too.
    Frees are counted the same way. With glibc (outside ThreadSanitizer, which
    owns those symbols) the C allocator is replaced as well, so memory taken
    with malloc (JUCE's HeapBlock, behind every AudioBuffer) counts too.
    Locks are LockCounter's.
*/
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations (new, new[], and malloc where it is replaced) counted since construction. */
    size_t getAllocationCount() const noexcept;

    /** Frees of memory (delete, delete[], and free where it is replaced) counted since construction. */
    size_t getDeallocationCount() const noexcept;

    /** Whether this build counts malloc and free as well. */
    static bool seesMalloc() noexcept;

private:
    size_t startCount, startFrees;
    bool wasActive;
};
