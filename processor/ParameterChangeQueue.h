#pragma once

#include "processor/LockFreeQueue.h"
#include "processor/Parameters.h"

#include <array>
#include <cstring>

namespace tessaline
{

/** One change of one parameter: its host index and its new normalised value. */
struct ParameterChange
{
    int32_t parameterIndex = 0;
    float normalisedValue = 0.0f;
    uint32_t sequence = 0;
};

/**
    The processor's parameter-change queue: every change, from any thread, in push order.

    Pushing never allocates and never blocks. When the pool is exhausted (a long automation
    pass with no editor draining), the change goes to a per-parameter slot that keeps only
    its latest value, so the consumer still learns the newest value of every parameter
    that changed; memory stays bounded.
*/
class ParameterChangeQueue
{
public:
    static constexpr size_t poolSize = 8192;

    ParameterChangeQueue() : queue (poolSize)
    {
        for (auto& s : overflow)
            s.store (0, std::memory_order_relaxed);
        lastDelivered.fill (0);
    }

    /** Queues a change; any thread, real-time safe. */
    void push (int parameterIndex, float normalisedValue) noexcept
    {
        if (parameterIndex < 0 || parameterIndex >= numParameters)
            return;

        const auto sequence = nextSequence.fetch_add (1, std::memory_order_relaxed) + 1;
        if (queue.push ({ parameterIndex, normalisedValue, sequence }))
            return;

        auto& slot = overflow[(size_t) parameterIndex];
        const auto packed = packSlot (sequence, normalisedValue);
        auto current = slot.load (std::memory_order_relaxed);
        while ((uint32_t) (current >> 32) < sequence
               && ! slot.compare_exchange_weak (current, packed, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    /** Hands every pending change to fn (index, value), oldest first; consumer thread only.
        A change older than one already handed out for the same parameter is dropped. */
    template <typename Fn>
    void drain (Fn&& fn)
    {
        ParameterChange c;
        while (queue.pop (c))
            deliver (c.parameterIndex, c.normalisedValue, c.sequence, fn);

        for (int i = 0; i < numParameters; ++i)
        {
            const auto packed = overflow[(size_t) i].exchange (0, std::memory_order_acquire);
            if (packed != 0)
                deliver (i, slotValue (packed), (uint32_t) (packed >> 32), fn);
        }
    }

private:
    template <typename Fn>
    void deliver (int index, float value, uint32_t sequence, Fn& fn)
    {
        auto& last = lastDelivered[(size_t) index];
        if (sequence < last)
            return;
        last = sequence;
        fn (index, value);
    }

    static uint64_t packSlot (uint32_t sequence, float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return ((uint64_t) sequence << 32) | bits;
    }

    static float slotValue (uint64_t packed) noexcept
    {
        const auto bits = (uint32_t) packed;
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    LockFreeQueue<ParameterChange> queue;
    std::array<std::atomic<uint64_t>, numParameters> overflow;
    std::atomic<uint32_t> nextSequence { 0 };
    std::array<uint32_t, numParameters> lastDelivered {};
};

} // namespace tessaline
