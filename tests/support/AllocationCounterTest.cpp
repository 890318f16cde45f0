/*
 * Checks the counter against exact totals after each kind of allocation, across threads and in
 * nested scopes.
 */
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using morvel::test::AllocationCounter;

TEST (AllocationCounter, SeesNewAndMallocOnItsThreadOnly)
{
    AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);

    auto owned = std::make_unique<int> (3);
    EXPECT_EQ (counter.count(), 1);

    // The volatile pointer keeps the compiler from removing the unused malloc and free pair; free
    // adds nothing to the count.
    void* volatile raw = std::malloc (64);
    std::free (raw);
    EXPECT_EQ (counter.count(), 2);

    std::vector<float> grown;
    grown.reserve (1000);
    EXPECT_EQ (counter.count(), 3);

    std::thread other ([] { std::vector<int> elsewhere (100); });
    // Read after the thread has started, so the allocations for starting it are already in the
    // total.
    const auto beforeJoin = counter.count();
    other.join();
    // Starting a thread allocates on this thread; the other thread's vector is not counted.
    EXPECT_EQ (counter.count(), beforeJoin);
}

TEST (AllocationCounter, NestedScopesCountTheirOwnSpan)
{
    AllocationCounter outer;
    auto a = std::make_unique<int> (1);
    {
        AllocationCounter inner;
        auto b = std::make_unique<int> (2);
        EXPECT_EQ (inner.count(), 1);
    }
    EXPECT_EQ (outer.count(), 2);
}
