#pragma once

#include <cstdint>

namespace morvel::test
{
// Counts the heap allocations made on the calling thread while it is alive.
// Scopes nest; each sees the allocations made during its own lifetime.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int64_t count() const noexcept;

private:
    int64_t start = 0;
    bool wasArmed = false;
};
} // namespace morvel::test
