/*
 * Replaces the global C++ allocation operators and, where possible, glibc's malloc family, so that
 * heap use on a thread can be counted while a guard is alive. Each replaced function bumps a
 * per-thread total if counting is switched on, then passes the request to the real allocator. A
 * guard switches counting on, remembers the totals at its start and reports the difference. The
 * operators count only in builds where malloc does not, since they obtain their memory from malloc
 * themselves.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

// With glibc the C allocator is interposed too, so memory taken with malloc
// (JUCE's HeapBlock, behind every AudioBuffer) is seen. ThreadSanitizer owns
// those symbols itself: there only the C++ operators are counted.
#if defined(__GLIBC__) && ! defined(__SANITIZE_THREAD__)
    #define MARIVEL_GUARD_INTERPOSES 1
#else
    // Defined as 0 instead of left undefined, because ordinary if statements and seesMalloc() use
    // the value too.
    #define MARIVEL_GUARD_INTERPOSES 0
#endif

namespace
{
// Being per thread, the flag and totals need no atomics, and the work of other threads never
// enters a guard's result. The constant initialisers let malloc read them without any set-up code
// running first.
thread_local bool guardActive = false;
// The totals only grow. Guards subtract their starting value, so nothing is reset and nested
// guards do not disturb each other.
thread_local size_t allocationCount = 0;
thread_local size_t deallocationCount = 0;

void countAllocation() noexcept
{
    if (guardActive)
        ++allocationCount;
}

void countFree (void* p) noexcept
{
    // Freeing null releases nothing, so it is not counted.
    if (guardActive && p != nullptr)
        ++deallocationCount;
}

// Where malloc and free count for themselves, the operators must not count again.
void* allocate (std::size_t size)
{
    // With malloc replaced, the std::malloc call below lands in the counting version. Counting
    // here as well would make one new appear as two allocations.
    if (! MARIVEL_GUARD_INTERPOSES)
        countAllocation();

    // malloc(0) may return null, but operator new must return a usable pointer for size 0, so one
    // byte is requested.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! MARIVEL_GUARD_INTERPOSES)
        countAllocation();

    const auto align = static_cast<std::size_t> (alignment);
    // Rounds the size up to a multiple of the alignment, as C11's aligned_alloc asked for. With
    // alignment 64, 100 bytes become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}

// Memory from malloc and from aligned_alloc both goes back through free, so one function serves
// all the delete operators.
void release (void* p) noexcept
{
    if (! MARIVEL_GUARD_INTERPOSES)
        countFree (p);

    std::free (p);
}
} // namespace

AllocationGuard::AllocationGuard()
    : startCount (allocationCount), startFrees (deallocationCount), wasActive (guardActive)
{
    guardActive = true;
}

AllocationGuard::~AllocationGuard()
{
    // Restores the earlier state instead of clearing it, so an outer guard goes on counting after
    // an inner one ends. Guards must therefore end in reverse order, on the thread that made them.
    guardActive = wasActive;
}

size_t AllocationGuard::getAllocationCount() const noexcept
{
    return allocationCount - startCount;
}

size_t AllocationGuard::getDeallocationCount() const noexcept
{
    return deallocationCount - startFrees;
}

bool AllocationGuard::seesMalloc() noexcept
{
    return MARIVEL_GUARD_INTERPOSES != 0;
}

#if MARIVEL_GUARD_INTERPOSES
extern "C"
{
    // glibc's own entry points. The replacements forward to these, because calling malloc from
    // inside malloc would recurse without end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        // A resize counts as one allocation and no free, even if the block moves. realloc(p, 0)
        // counts as one free, and realloc(nullptr, 0) as one allocation, since countFree ignores
        // null.
        if (p == nullptr || size > 0)
            countAllocation();
        if (size == 0)
            countFree (p);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value. A null result for size 0 still
        // counts as success.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        countFree (p);
        __libc_free (p);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size) { return allocate (size); }
// The function is noexcept, so a bad_alloc leaving it would end the program; it is turned into the
// null pointer that nothrow callers test for.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// The size and alignment passed to these forms are ignored, because free needs only the pointer.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
