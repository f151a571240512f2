#include "AllocationGuard.h"
#include "MessageLoop.h"
#include "engine/MessageThreadWakeUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

TEST (MessageThreadWakeUp, ACallGatheredBeforeItsWakeUpWasDestroyedDoesNothingAndItsCounterIsNotReused)
{
    // The loop gathers every ready callback first and calls them one by one: when an earlier
    // one destroys a later one's wake-up (and its own), the later one's call still comes.
    std::atomic<int> laterCalls { 0 }, newerCalls { 0 };
    std::unique_ptr<MessageThreadWakeUp> earlier, later, newer;
    std::atomic<bool> earlierAnswered { false };
    earlier = std::make_unique<MessageThreadWakeUp> ([&]
    {
        later.reset();
        earlier.reset();
        // A counter made now must not take over a number that a gathered callback still reads.
        newer = std::make_unique<MessageThreadWakeUp> ([&] { ++newerCalls; });
        newer->signal();
        earlierAnswered = true;
    });
    later = std::make_unique<MessageThreadWakeUp> ([&] { ++laterCalls; });
    ASSERT_TRUE (earlier->isConnected() && later->isConnected());

    earlier->signal();
    later->signal();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return earlierAnswered.load(); }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return newerCalls.load() == 1; })) << "the new wake-up's signal was taken";
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (laterCalls.load(), 0) << "a destroyed wake-up's function ran";
    EXPECT_EQ (newerCalls.load(), 1);
}

TEST (MessageThreadWakeUp, DestructionOnAnotherThreadWaitsForTheCallInFlight)
{
    // The function holds the message thread for a while; a wake-up destroyed meanwhile on
    // another thread must not return before the call has ended.
    std::atomic<bool> entered { false }, destroyed { false }, destroyedDuringCall { false };
    auto wakeUp = std::make_unique<MessageThreadWakeUp> ([&]
    {
        entered = true;
        const auto until = juce::Time::getMillisecondCounterHiRes() + 200.0;
        while (juce::Time::getMillisecondCounterHiRes() < until && ! destroyed.load())
            std::this_thread::yield();
        destroyedDuringCall = destroyed.load();
    });
    ASSERT_TRUE (wakeUp->isConnected());

    std::thread host ([&]
    {
        while (! entered.load())
            std::this_thread::yield();
        wakeUp.reset();
        destroyed = true;
    });
    wakeUp->signal();
    const bool answered = runMessageLoopUntil ([&] { return destroyed.load(); });
    host.join();
    EXPECT_TRUE (answered);
    EXPECT_FALSE (destroyedDuringCall.load()) << "the destructor returned while its function ran";
}
