#include "AllocationGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The guard itself must see an allocation, or every "no allocation" test here
// would pass vacuously.
TEST (AllocationGuard, CountsAllocationsInsideItsScopeOnly)
{
    auto before = std::make_unique<int> (1);

    AllocationGuard guard;
    EXPECT_EQ (guard.getAllocationCount(), 0u);

    std::vector<float> v (16);
    EXPECT_GE (guard.getAllocationCount(), 1u);
}

TEST (AllocationGuard, CountsFreesInsideItsScopeOnly)
{
    auto before = std::make_unique<int> (1);
    auto inside = std::make_unique<int> (2);

    AllocationGuard guard;
    before.reset();
    EXPECT_EQ (guard.getDeallocationCount(), 1u);
}

// JUCE's buffers take their memory with malloc, not with new.
TEST (AllocationGuard, SeesMallocWhereItIsReplaced)
{
    if (! AllocationGuard::seesMalloc())
        GTEST_SKIP() << "malloc is not replaced in this build";

    static float* volatile escaped = nullptr; // keeps the compiler from eliding the pair
    size_t allocations, frees;
    {
        AllocationGuard guard;
        {
            juce::HeapBlock<float> block (256, true);
            escaped = block.get();
        }
        allocations = guard.getAllocationCount();
        frees = guard.getDeallocationCount();
    }

    EXPECT_EQ (allocations, 1u);
    EXPECT_EQ (frees, 1u);
}
