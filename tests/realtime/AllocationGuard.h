#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made on the current thread while a guard is alive.
    The binary that compiles this replaces the global allocation functions, so
    anything that allocates inside a guarded scope is seen, JUCE's own code too.
*/
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations (new, new[], malloc-backed) counted since construction. */
    size_t getAllocationCount() const noexcept;

private:
    size_t startCount;
    bool wasActive;
};
