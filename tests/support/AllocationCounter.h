#pragma once

#include <cstddef>

namespace nightmoor::test
{
// Counts heap allocations made by the current thread while an instance is alive
// (the test binary replaces the global operator new, and with glibc malloc, calloc and
// realloc, for this).
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

private:
    std::size_t startCount;
};
} // namespace nightmoor::test
