#include "AllocationGuard.h"
#include "engine/MessageThreadWakeUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaline;

namespace
{
/** Runs the message loop until the condition holds or ten seconds have passed. */
template <typename Condition>
bool runMessageLoopUntil (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return condition();
}
} // namespace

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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (calls.load(), 1) << "signals that came together are answered once";
    EXPECT_EQ (caller.load(), juce::Thread::getCurrentThreadId());

    std::thread ([&] { wakeUp.signal(); }).join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return calls.load() == 2; }));
}
