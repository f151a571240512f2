#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessaline
{

/**
    A lock-free queue with many producers and one consumer.

    Producers swap themselves in at the tail with one atomic exchange and then link the
    previous node to theirs; the consumer walks from a dummy head. Bit 0 of the tail word
    marks a queue that the consumer found empty. Items come out in the order in which
    their exchanges took effect, so every producer's items keep their order.

    Nodes come from a pool prepared at construction: push never allocates and returns
    false when the pool is exhausted (the caller decides what to do with the item then).
*/
template <typename Payload>
class LockFreeQueue
{
public:
    /** Prepares a pool for the given number of items in flight. */
    explicit LockFreeQueue (size_t capacity)
        : numNodes (capacity + 1), nodes (new Node[capacity + 1])
    {
        // Every node but the first goes onto the free list; the first is the dummy head.
        for (size_t i = 1; i < numNodes; ++i)
            nodes[i].freeNext.store (i + 1 < numNodes ? (uint32_t) (i + 1) : noNode, std::memory_order_relaxed);
        freeHead.store (pack (0, numNodes > 1 ? 1u : noNode), std::memory_order_relaxed);

        tail.store (0, std::memory_order_relaxed);
        Node* stub = &nodes[0];
        tail.exchange (reinterpret_cast<uintptr_t> (stub) | 1u, std::memory_order_seq_cst);
        head = stub;
    }

    /** Appends an item; any thread. Returns false, without waiting, when the pool is empty. */
    bool push (const Payload& payload) noexcept
    {
        Node* node = takeFree();
        if (node == nullptr)
            return false;

        node->payload = payload;
        node->next.store (nullptr, std::memory_order_relaxed);

        const auto previous = tail.exchange (reinterpret_cast<uintptr_t> (node), std::memory_order_seq_cst);
        auto* previousNode = reinterpret_cast<Node*> (previous & ~uintptr_t (1));
        previousNode->next.store (node, std::memory_order_release);
        return true;
    }

    /** Takes the oldest item; the one consumer thread only. Returns false when empty. */
    bool pop (Payload& out) noexcept
    {
        Node* oldHead = head;
        for (;;)
        {
            if (Node* next = oldHead->next.load (std::memory_order_acquire))
            {
                head = next;
                out = next->payload;
                giveBack (oldHead);
                return true;
            }

            auto t = tail.load (std::memory_order_acquire);
            if ((t & 1u) != 0)
                return false;

            if (t == reinterpret_cast<uintptr_t> (oldHead))
            {
                if (tail.compare_exchange_strong (t, t | 1u, std::memory_order_seq_cst))
                    return false;
                continue; // a producer has just exchanged the tail
            }

            // A producer has exchanged the tail but not linked its node yet: wait for it.
        }
    }

    /** True if the consumer would find nothing; consumer thread only. */
    bool isEmpty() const noexcept { return head->next.load (std::memory_order_acquire) == nullptr; }

    size_t capacity() const noexcept { return numNodes - 1; }

private:
    static constexpr uint32_t noNode = 0xffffffffu;

    struct Node
    {
        std::atomic<Node*> next { nullptr };
        std::atomic<uint32_t> freeNext { noNode };
        Payload payload {};
    };

    static uint64_t pack (uint32_t tag, uint32_t index) noexcept { return ((uint64_t) tag << 32) | index; }

    // The free list is a stack of node indices with a tag against ABA: producers pop it
    // concurrently, the consumer pushes onto it.
    Node* takeFree() noexcept
    {
        auto current = freeHead.load (std::memory_order_acquire);
        for (;;)
        {
            const auto index = (uint32_t) current;
            if (index == noNode)
                return nullptr;
            const auto next = nodes[index].freeNext.load (std::memory_order_relaxed);
            if (freeHead.compare_exchange_weak (current, pack ((uint32_t) (current >> 32) + 1, next),
                                                std::memory_order_acq_rel, std::memory_order_acquire))
                return &nodes[index];
        }
    }

    void giveBack (Node* node) noexcept
    {
        const auto index = (uint32_t) (node - nodes.get());
        auto current = freeHead.load (std::memory_order_relaxed);
        for (;;)
        {
            node->freeNext.store ((uint32_t) current, std::memory_order_relaxed);
            if (freeHead.compare_exchange_weak (current, pack ((uint32_t) (current >> 32) + 1, index),
                                                std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }

    const size_t numNodes;
    std::unique_ptr<Node[]> nodes;
    Node* head = nullptr;
    std::atomic<uintptr_t> tail { 0 };
    std::atomic<uint64_t> freeHead { 0 };
};

} // namespace tessaline
