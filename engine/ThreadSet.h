#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace tessaline
{

/**
    A small set of thread identifiers that any thread may read and add to without a lock or an
    allocation. When it is full, a new thread replaces the one added longest ago.
*/
class ThreadSet
{
public:
    using ThreadID = juce::Thread::ThreadID;

    bool contains (ThreadID id) const noexcept
    {
        for (auto& slot : slots)
            if (slot.load (std::memory_order_acquire) == id)
                return true;
        return false;
    }

    bool containsCurrentThread() const noexcept { return contains (juce::Thread::getCurrentThreadId()); }

    /** Adds the calling thread, unless it is there already. */
    void addCurrentThread() noexcept
    {
        const auto id = juce::Thread::getCurrentThreadId();
        if (last.load (std::memory_order_relaxed) == id)
            return;

        last.store (id, std::memory_order_relaxed);
        if (contains (id))
            return;

        const auto slot = next.fetch_add (1, std::memory_order_relaxed) % slots.size();
        slots[slot].store (id, std::memory_order_release);
    }

private:
    std::array<std::atomic<ThreadID>, 16> slots {};
    std::atomic<ThreadID> last { nullptr };
    std::atomic<unsigned> next { 0 };
};

} // namespace tessaline
