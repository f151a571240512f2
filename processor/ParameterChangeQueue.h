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
    uint64_t sequence = 0;
};

/**
    The processor's parameter-change queue: every change, from any thread, in push order.

    Pushing never allocates and never blocks. When the pool is exhausted (a long automation
    pass with no editor draining), the change goes to a per-parameter slot that keeps only
    its latest value, so the consumer still learns the newest value of every parameter
    that changed; memory stays bounded.

    Every change takes the next number of a 64-bit sequence, which decides which of a queued
    change and a slot's value is the newer one. Numbers are compared by their distance from
    the first one, so they keep their order for 2^64 changes, wherever the count starts.
*/
class ParameterChangeQueue
{
public:
    static constexpr size_t poolSize = 8192;

    /** A queue whose first change takes the number after firstSequence (tests start it near
        the top of the range to show that the numbers keep their order across it). */
    explicit ParameterChangeQueue (uint64_t firstSequence = 0)
        : queue (poolSize), origin (firstSequence), nextSequence (firstSequence)
    {
        for (auto& s : overflow)
        {
            s.sequence.store (firstSequence, std::memory_order_relaxed);
            s.valueBits.store (0, std::memory_order_relaxed);
        }
        lastDelivered.fill (firstSequence);
    }

    /** Queues a change; any thread, real-time safe. */
    void push (int parameterIndex, float normalisedValue) noexcept
    {
        if (parameterIndex < 0 || parameterIndex >= numParameters)
            return;

        const auto sequence = nextSequence.fetch_add (1, std::memory_order_relaxed) + 1;
        if (queue.push ({ parameterIndex, normalisedValue, sequence }))
            return;

        // The value goes in before the number that claims it: a consumer that takes the number
        // reads this value or a newer one. Two threads changing one parameter at the same
        // moment race as they do for the parameter itself.
        auto& slot = overflow[(size_t) parameterIndex];
        slot.valueBits.store (bitsOf (normalisedValue), std::memory_order_relaxed);
        auto current = slot.sequence.load (std::memory_order_relaxed);
        while (isOlder (current, sequence)
               && ! slot.sequence.compare_exchange_weak (current, sequence, std::memory_order_release, std::memory_order_relaxed))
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
            auto& slot = overflow[(size_t) i];
            const auto sequence = slot.sequence.exchange (origin, std::memory_order_acquire);
            if (sequence != origin)
                deliver (i, valueOf (slot.valueBits.load (std::memory_order_relaxed)), sequence, fn);
        }
    }

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence; ///< origin when empty
        std::atomic<uint32_t> valueBits;
    };

    /** Whether number a came before number b (both taken from this queue's sequence). */
    bool isOlder (uint64_t a, uint64_t b) const noexcept { return a - origin < b - origin; }

    template <typename Fn>
    void deliver (int index, float value, uint64_t sequence, Fn& fn)
    {
        auto& last = lastDelivered[(size_t) index];
        if (isOlder (sequence, last))
            return;
        last = sequence;
        fn (index, value);
    }

    static uint32_t bitsOf (float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    static float valueOf (uint32_t bits) noexcept
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    LockFreeQueue<ParameterChange> queue;
    const uint64_t origin;
    std::array<Slot, numParameters> overflow;
    std::atomic<uint64_t> nextSequence;
    std::array<uint64_t, numParameters> lastDelivered {};
};

} // namespace tessaline
