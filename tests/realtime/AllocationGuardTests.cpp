#include "AllocationGuard.h"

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
