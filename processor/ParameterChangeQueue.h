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

    Every change of a parameter takes the next number of that parameter's 64-bit count, which
    decides which of a queued change and a slot's value is the newer one. Numbers are compared
    by their distance from the first one, so they keep their order for 2^64 changes, wherever
    the count starts. A slot holds its number's low 31 bits beside the value in one atomic
    word; the numbers that meet in a slot, and a slot's number and its parameter's count when
    the consumer takes it, are only as far apart as the changes in flight, so those bits tell
    the whole number.
*/
class ParameterChangeQueue
{
public:
    static constexpr size_t poolSize = 8192;

    /** A queue whose counts start at firstSequence (tests start them near the top of the
        range to show that the numbers keep their order across it). */
    explicit ParameterChangeQueue (uint64_t firstSequence = 0)
        : queue (poolSize), origin (firstSequence)
    {
        for (auto& c : counts)
            c.store (firstSequence, std::memory_order_relaxed);
        for (auto& s : overflow)
            s.store (emptySlot, std::memory_order_relaxed);
        lastDelivered.fill (firstSequence);
    }

    /** Queues a change; any thread, real-time safe. */
    void push (int parameterIndex, float normalisedValue) noexcept
    {
        if (parameterIndex < 0 || parameterIndex >= numParameters)
            return;

        const auto sequence = counts[(size_t) parameterIndex].fetch_add (1, std::memory_order_relaxed) + 1;
        if (queue.push ({ parameterIndex, normalisedValue, sequence }))
            return;

        auto& slot = overflow[(size_t) parameterIndex];
        const auto packed = packSlot (sequence, normalisedValue);
        auto current = slot.load (std::memory_order_relaxed);
        while ((current == emptySlot || isNewerThanSlot (sequence, current))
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
            const auto packed = overflow[(size_t) i].exchange (emptySlot, std::memory_order_acquire);
            if (packed != emptySlot)
                deliver (i, slotValue (packed), slotSequence (i, packed), fn);
        }
    }

private:
    static constexpr uint64_t emptySlot = 0;
    static constexpr uint64_t fullSlot = uint64_t { 1 } << 63;
    static constexpr uint32_t lowBits = 0x7fffffffu;

    /** Whether number a came before number b (two numbers of one parameter). */
    bool isOlder (uint64_t a, uint64_t b) const noexcept { return a - origin < b - origin; }

    /** Whether a number is newer than the one a full slot holds. */
    static bool isNewerThanSlot (uint64_t sequence, uint64_t packed) noexcept
    {
        const auto distance = ((uint32_t) sequence - (uint32_t) (packed >> 32)) & lowBits;
        return distance != 0 && distance < (1u << 30);
    }

    /** The whole number of a slot taken by the consumer: the latest number of its parameter
        that has these low bits. */
    uint64_t slotSequence (int index, uint64_t packed) const noexcept
    {
        const auto newest = counts[(size_t) index].load (std::memory_order_acquire);
        return newest - (((uint32_t) newest - (uint32_t) (packed >> 32)) & lowBits);
    }

    template <typename Fn>
    void deliver (int index, float value, uint64_t sequence, Fn& fn)
    {
        auto& last = lastDelivered[(size_t) index];
        if (isOlder (sequence, last))
            return;
        last = sequence;
        fn (index, value);
    }

    static uint64_t packSlot (uint64_t sequence, float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return fullSlot | ((uint64_t) ((uint32_t) sequence & lowBits) << 32) | bits;
    }

    static float slotValue (uint64_t packed) noexcept
    {
        const auto bits = (uint32_t) packed;
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    LockFreeQueue<ParameterChange> queue;
    const uint64_t origin;
    std::array<std::atomic<uint64_t>, numParameters> counts;
    std::array<std::atomic<uint64_t>, numParameters> overflow;
    std::array<uint64_t, numParameters> lastDelivered {};
};

} // namespace tessaline
