#include "processor/ParameterChangeQueue.h"
#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace tessaline;

TEST (LockFreeQueue, PopsInPushOrderAndMarksEmpty)
{
    LockFreeQueue<int> q (4);
    int v = 0;
    EXPECT_FALSE (q.pop (v));
    EXPECT_TRUE (q.push (1));
    EXPECT_TRUE (q.pop (v));
    EXPECT_EQ (v, 1);
    EXPECT_FALSE (q.pop (v));

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (q.push (10 + i));
    EXPECT_FALSE (q.push (99)); // pool exhausted: refused, not allocated
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (q.pop (v));
        EXPECT_EQ (v, 10 + i);
    }
    EXPECT_FALSE (q.pop (v));
    EXPECT_TRUE (q.push (5)); // nodes are reused
}

TEST (LockFreeQueue, ConcurrentProducersKeepTheirOrderAndLoseNothing)
{
    constexpr int producers = 4;
    constexpr int perProducer = 200000;
    LockFreeQueue<std::pair<int, int>> q (1024);
    std::atomic<size_t> allocations { 0 };

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&q, &allocations, p] {
            test::ScopedAllocationCounter counter;
            for (int i = 0; i < perProducer; ++i)
                while (! q.push ({ p, i }))
                    std::this_thread::yield();
            allocations += counter.count();
        });

    std::vector<int> next (producers, 0);
    int received = 0;
    while (received < producers * perProducer)
    {
        std::pair<int, int> item;
        if (! q.pop (item))
            continue;
        ASSERT_EQ (item.second, next[(size_t) item.first]) << "producer " << item.first;
        ++next[(size_t) item.first];
        ++received;
    }
    for (auto& t : threads)
        t.join();
    std::pair<int, int> item;
    EXPECT_FALSE (q.pop (item));
    EXPECT_EQ (allocations.load(), 0u);
}

TEST (ParameterChangeQueue, LatestValueOfEveryParameterSurvivesAnExhaustedPool)
{
    ParameterChangeQueue q;
    {
        test::ScopedAllocationCounter counter;
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < ParameterChangeQueue::poolSize; ++i)
                q.push ((int) (i % numParameters), (float) (round * 100000 + (int) i));
        q.push (3, 0.25f);
        q.push (-1, 0.5f); // ignored
        q.push (numParameters, 0.5f);
        EXPECT_EQ (counter.count(), 0u);
    }

    std::map<int, float> latest;
    std::map<int, int> counts;
    q.drain ([&] (int index, float value) {
        latest[index] = value;
        ++counts[index];
    });

    ASSERT_EQ (latest.size(), (size_t) numParameters);
    EXPECT_EQ (latest[3], 0.25f);
    for (int i = 0; i < numParameters; ++i)
    {
        if (i == 3)
            continue;
        // The last push of index i in the last round.
        const int lastI = (int) ((ParameterChangeQueue::poolSize - 1 - (size_t) i) / numParameters * numParameters + (size_t) i);
        EXPECT_EQ (latest[i], (float) (200000 + lastI)) << i;
    }

    int calls = 0;
    q.drain ([&] (int, float) { ++calls; });
    EXPECT_EQ (calls, 0);
}

TEST (ParameterChangeQueue, RepeatedChangesArriveInOrder)
{
    ParameterChangeQueue q;
    q.push (7, 0.1f);
    q.push (7, 0.2f);
    q.push (7, 0.3f);
    std::vector<float> seen;
    q.drain ([&] (int index, float value) {
        EXPECT_EQ (index, 7);
        seen.push_back (value);
    });
    EXPECT_EQ (seen, (std::vector<float> { 0.1f, 0.2f, 0.3f }));
}

TEST (ParameterChangeQueue, ProducersRacingOnOneSlotLeaveTheNewestChangeWhole)
{
    // Two threads change one parameter while the pool is exhausted. Each thread's last change is
    // newer than all its earlier ones, so what arrives is one thread's last value: never a value
    // paired with another change's number.
    constexpr int changes = 2000;
    for (int round = 0; round < 50; ++round)
    {
        ParameterChangeQueue q;
        for (size_t n = 0; n < ParameterChangeQueue::poolSize; ++n)
            q.push (0, 0.0f);

        std::vector<std::thread> threads;
        for (int t = 1; t <= 2; ++t)
            threads.emplace_back ([&q, t] {
                for (int i = 0; i < changes; ++i)
                    q.push (5, (float) (t * 100000 + i));
            });
        for (auto& t : threads)
            t.join();

        float latest = -1.0f;
        q.drain ([&] (int index, float value) {
            if (index == 5)
                latest = value;
        });
        ASSERT_TRUE (latest == 100000.0f + changes - 1 || latest == 200000.0f + changes - 1) << latest;
    }
}

//==============================================================================
// The sequence numbers decide which of a queued change and a slot's value is newer. Starting
// the counts just below 2^31 (where a slot's low bits wrap), 2^32 (where a 32-bit count wraps)
// and 2^64 shows that every parameter's latest value still arrives once the numbers pass.
class ParameterChangeQueueNearTheTop : public ::testing::TestWithParam<uint64_t>
{
protected:
    /** Drains the queue and checks that exactly the expected latest values arrive. */
    void expectDrained (const std::map<int, float>& expected, const char* round)
    {
        SCOPED_TRACE (round);
        std::map<int, float> latest;
        queue.drain ([&] (int index, float value) { latest[index] = value; });
        EXPECT_EQ (latest, expected);
    }

    ParameterChangeQueue queue { GetParam() };
};

TEST_P (ParameterChangeQueueNearTheTop, EveryLatestValueArrives)
{
    // Round 1 passes the top after a few changes; round 2 changes every parameter again, so a
    // parameter last delivered just below the top must take its number from just above it.
    std::map<int, float> expected;
    for (int round = 1; round <= 2; ++round)
    {
        expected.clear();
        for (int i = 0; i < numParameters; ++i)
        {
            queue.push (i, (float) (round * 1000 + i));
            expected[i] = (float) (round * 1000 + i);
        }
        expectDrained (expected, round == 1 ? "across the top" : "after the top");
    }

    // An exhausted pool: the slots keep each parameter's latest value.
    expected.clear();
    for (size_t n = 0; n < ParameterChangeQueue::poolSize + 3 * numParameters; ++n)
    {
        const int i = (int) (n % numParameters);
        queue.push (i, (float) n);
        expected[i] = (float) n;
    }
    expectDrained (expected, "through the slots");

    // A producer during a drain queues a change that is newer than the value a slot holds for
    // the same parameter: the slot's older value is dropped.
    for (size_t n = 0; n < ParameterChangeQueue::poolSize; ++n)
        queue.push (3, (float) n);
    queue.push (11, 0.125f); // into the slot
    std::map<int, float> latest;
    bool pushed = false;
    queue.drain ([&] (int index, float value)
    {
        latest[index] = value;
        if (! std::exchange (pushed, true))
            queue.push (11, 0.75f); // the drain has freed a node: queued
    });
    EXPECT_EQ (latest[11], 0.75f);
    EXPECT_EQ (latest[3], (float) (ParameterChangeQueue::poolSize - 1));
}

std::string counterStart (const ::testing::TestParamInfo<uint64_t>& info)
{
    return std::vector<std::string> { "FromZero", "Below2To31", "Below2To32", "Below2To64" }[info.index];
}

INSTANTIATE_TEST_SUITE_P (Counters, ParameterChangeQueueNearTheTop,
                          ::testing::Values (uint64_t { 0 }, (uint64_t { 1 } << 31) - 5, (uint64_t { 1 } << 32) - 5, ~uint64_t { 0 } - 5),
                          counterStart);
