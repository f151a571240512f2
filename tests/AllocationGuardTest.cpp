/*
 * Checks that a ScopedAllocationCounter sees at least one allocation for each kind of heap request
 * made on its own thread, and none made on another thread while it is alive. The test skips where
 * the sanitizer runtime refused the hook.
 */
#include "AllocationGuard.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using tessaline::test::ScopedAllocationCounter;

namespace
{
// Called through volatile pointers, so the compiler cannot drop the allocations.
void* (*volatile callMalloc) (std::size_t) = std::malloc;
void* (*volatile callCalloc) (std::size_t, std::size_t) = std::calloc;
void* (*volatile callRealloc) (void*, std::size_t) = std::realloc;
char* (*volatile callStrdup) (const char*) = strdup;
// The pointer's type selects the aligned overload of operator new.
void* (*volatile callAlignedNew) (std::size_t, std::align_val_t) = ::operator new;
} // namespace

TEST (AllocationGuard, CountsEveryKindOfHeapAllocationOnItsThreadOnly)
{
    if (! ScopedAllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns the allocation functions";

    struct Case
    {
        const char* name;
        void (*allocate)();
    };
    const Case cases[] = {
        { "malloc", [] { std::free (callMalloc (24)); } },
        { "calloc", [] { std::free (callCalloc (3, 8)); } },
        { "realloc", [] { std::free (callRealloc (nullptr, 40)); } },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 100) == 0) std::free (p); } },
        { "a C library function that allocates (strdup)", [] { std::free (callStrdup ("tessaline")); } },
        { "operator new", [] { auto p = std::make_unique<std::string> (100, 'x'); } },
        { "aligned operator new", [] { ::operator delete (callAlignedNew (64, std::align_val_t (64)), std::align_val_t (64)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
       #ifdef TESSALINE_TEST_TSAN
        // ThreadSanitizer's runtime calls no allocation hook for posix_memalign.
        if (std::string (c.name) == "posix_memalign")
            continue;
       #endif
        // A fresh counter for each case isolates that case. The check is at least one because a
        // case such as make_unique of a 100-character string may allocate more than once.
        const ScopedAllocationCounter counter;
        c.allocate();
        EXPECT_GE (counter.count(), 1u);
    }

    // Another thread's allocations do not count.
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&]
    {
        // The other thread waits for go, so its malloc happens only after the counter exists.
        while (! go)
            std::this_thread::yield();
        std::free (callMalloc (24));
        done = true;
    });
    {
        const ScopedAllocationCounter counter;
        go = true;
        // Waiting for done keeps the counter alive until the other thread's allocation has
        // finished.
        while (! done)
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0u);
    }
    other.join();
}
