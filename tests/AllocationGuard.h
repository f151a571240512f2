#pragma once

#include <cstddef>

namespace tessaline::test
{

/** Counts heap allocations made by the current thread while an instance is alive: every
    malloc, calloc, realloc and aligned allocation, the C++ allocation functions included (the
    test executable replaces them all and counts under a thread-local switch). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    /** Allocations this thread made since construction. */
    size_t count() const noexcept;

    /** False in sanitizer builds, whose runtimes own the allocation functions: nothing is
        counted there. */
    static bool isHooked() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    size_t start = 0;
    bool wasCounting = false;
};

} // namespace tessaline::test
