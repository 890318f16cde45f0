/*
 * Counts heap allocations per thread by hooking the allocator: under a sanitizer through its
 * malloc hook, otherwise by replacing the C allocation functions with wrappers that note the call
 * and forward to glibc. An AllocationCounter arms its thread and remembers the running total, so
 * count() is a difference and nested scopes need no reset.
 */
#include "tests/support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace
{
// Trivially initialised thread-locals: reading them never allocates.
thread_local bool armed = false;
thread_local int64_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}

struct HookInstaller
{
    HookInstaller() { __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook); }
} hookInstaller;
} // namespace

#else

// Interposes the C allocator for the whole process; operator new ends up here too.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    // Counts as one allocation even when the block is resized in place.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value; *out is left untouched then.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace morvel::test
{
AllocationCounter::AllocationCounter() noexcept
    : start (allocations), wasArmed (armed)
{
    armed = true;
}

AllocationCounter::~AllocationCounter() noexcept
{
    // Restoring instead of disarming lets an outer counter go on counting; scopes must end in
    // reverse order of creation.
    armed = wasArmed;
}

// Call it on the thread that made the counter, since allocations is thread-local.
int64_t AllocationCounter::count() const noexcept
{
    return allocations - start;
}
} // namespace morvel::test
