#pragma once

#include <cstddef>

namespace tessaline::test
{

/** Counts heap allocations made by the current thread while an instance is alive
    (a replaced global operator new with a thread-local switch). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    /** Allocations this thread made since construction. */
    size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    size_t start = 0;
    bool wasCounting = false;
};

} // namespace tessaline::test
