#include "AllocationGuard.h"
#include "MessageLoop.h"
#include "engine/MessageThreadWakeUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaline;

using test::runMessageLoopUntil;

TEST (MessageThreadWakeUp, AnswersSignalsFromAnotherThreadOnTheMessageThreadOncePerGathering)
{
    std::atomic<int> calls { 0 };
    std::atomic<juce::Thread::ThreadID> caller { nullptr };
    MessageThreadWakeUp wakeUp ([&]
    {
        caller = juce::Thread::getCurrentThreadId();
        ++calls;
    });
    ASSERT_TRUE (wakeUp.isConnected());

    size_t allocations = 0;
    std::thread audio ([&]
    {
        const test::ScopedAllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            wakeUp.signal();
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (calls.load(), 0) << "nothing runs until the message loop does";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls.load() > 0; }));
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (calls.load(), 1) << "signals that came together are answered once";
    EXPECT_EQ (caller.load(), juce::Thread::getCurrentThreadId());

    std::thread ([&] { wakeUp.signal(); }).join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return calls.load() == 2; }));
}
