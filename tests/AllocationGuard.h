#pragma once

#include <cstddef>

namespace tessaline::test
{

/** Counts heap allocations made by the current thread while an instance is alive: every
    malloc, calloc, realloc and aligned allocation, the C++ allocation functions included. The
    test executable replaces them all and counts under a thread-local switch; in a sanitizer
    build, whose runtime owns them, it counts through the runtime's allocation hook. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    /** Allocations this thread made since construction. */
    size_t count() const noexcept;

    /** Whether allocations are counted at all (false only where a sanitizer runtime refused
        the hook). */
    static bool isHooked() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    size_t start = 0;
    bool wasCounting = false;
};

} // namespace tessaline::test
