/*
 * Counts the heap allocations of each thread for AllocationCounter by replacing the global
 * operator new and delete, and, on glibc builds without sanitizers, malloc, calloc and realloc.
 * Every counted entry point calls count(), which adds to this thread's tally only while an
 * AllocationCounter is alive on the thread. A counter notes the tally when it is made and reports
 * how much it has grown since.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
// A depth rather than a flag, so counters can nest.
thread_local int countingDepth = 0;

void count() noexcept
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;
}
} // namespace

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
// The framework's containers take memory with malloc and realloc, not new: those are counted
// too, through glibc's own entry points. (Sanitizer builds bring their own malloc, and count
// new only.)
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}
}

namespace
{
void* rawAllocate (std::size_t size) { return __libc_malloc (size); }
} // namespace
#else
namespace
{
void* rawAllocate (std::size_t size) { return std::malloc (size); }
} // namespace
#endif

namespace
{
void* allocate (std::size_t size)
{
    count();

    // A request for 0 bytes asks for 1, so each successful new still gets its own non-null block.
    if (void* p = rawAllocate (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return rawAllocate (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return rawAllocate (size == 0 ? 1 : size); }
// Every allocation path ends in glibc's or the standard malloc, so free releases all of them.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace nightmoor::test
{
AllocationCounter::AllocationCounter() : startCount (allocationsOnThisThread) { ++countingDepth; }
AllocationCounter::~AllocationCounter() { --countingDepth; }
std::size_t AllocationCounter::count() const { return allocationsOnThisThread - startCount; }
} // namespace nightmoor::test
