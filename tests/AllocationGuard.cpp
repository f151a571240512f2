/*
 * Counts heap allocations per thread: every allocation path ends in noteAllocation, which bumps a
 * thread-local total only while the thread-local switch is on. Outside sanitizer builds the
 * executable defines the C allocation functions, forwarding to glibc's __libc_ entry points, and
 * the C++ operators are routed through those; in sanitizer builds a runtime hook does the counting
 * instead. ScopedAllocationCounter turns the switch on for its lifetime, reports how far the total
 * grew since it began, and restores the previous switch state so counters can nest.
 */
#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Both are per thread, so allocations on another thread never change this thread's total or
// switch.
thread_local bool counting = false;
thread_local size_t allocations = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if TESSALINE_SANITIZER_ALLOCATIONS

// Sanitizer runtimes own the allocation functions; they call this hook for every allocation
// they make, whichever function asked for it.
#include <sanitizer/allocator_interface.h>

namespace
{
void countSanitizerAllocation (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

void ignoreSanitizerRelease (const volatile void*) noexcept {}

// The runtime takes a pair of hooks or none.
const int hookInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizerAllocation, ignoreSanitizerRelease);
} // namespace

#else

// The C allocation functions of this executable take the place of the C library's for the
// whole process (the libraries' calls included) and count on the way to the library's own.
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* p, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // This refuses, without counting, an alignment that is not a power of two or not a multiple of
    // the pointer size: 64 passes both tests, while 12 fails both.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}

namespace
{
// The C++ allocation functions go through the C ones above, which count.
void* allocate (std::size_t size)
{
    // A zero-byte request becomes one byte, so that a null from malloc(0) cannot make a successful
    // new throw bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 gives (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc that allocate throws into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every delete form uses free, which matches the new forms above because each of them ends in
// malloc or the glibc memalign.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

namespace tessaline::test
{
// Taking the current total as start makes count() relative. Saving the switch lets an outer
// counter keep counting after an inner one ends.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept { counting = wasCounting; }

// Nested counters on one thread share the total, so an outer count includes allocations that inner
// counters also saw.
size_t ScopedAllocationCounter::count() const noexcept { return allocations - start; }

bool ScopedAllocationCounter::isHooked() noexcept
{
   #if TESSALINE_SANITIZER_ALLOCATIONS
    // A nonzero result from the installer is taken to mean the hooks are in place.
    return hookInstalled != 0;
   #else
    return true;
   #endif
}
} // namespace tessaline::test
