#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tessaline::test
{

/** How long a test waits for something asynchronous before it gives up: generous, because
    sanitizer builds and a loaded machine deliver late, and a passing wait ends as soon as its
    condition holds. */
inline constexpr int asyncTimeoutMs = 30000;

/** Runs the message loop (on the message thread) until the condition holds. Returns false when
    it still does not hold after the timeout. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = asyncTimeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        mm->runDispatchLoopUntil (1);
    }
    return true;
}

/** Runs the message loop until every message posted so far has been delivered, and the messages
    that those posted in turn, `rounds` deep (a marker posted behind them arrives after them).
    Returns false on a timeout. */
inline bool deliverPostedMessages (int rounds = 3)
{
    for (int r = 0; r < rounds; ++r)
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        if (! juce::MessageManager::callAsync ([arrived] { arrived->store (true); }))
            return false;
        if (! runMessageLoopUntil ([arrived] { return arrived->load(); }))
            return false;
    }
    return true;
}

/** Runs the message loop until every juce::Timer that is due within `intervalMs` has been
    called at least once (a one-shot timer of three times that interval, started now, is called
    after them), then delivers what they posted. Returns false on a timeout. */
inline bool runMessageLoopPastTimersDueWithin (int intervalMs)
{
    auto fired = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (3 * intervalMs, [fired] { fired->store (true); });
    return runMessageLoopUntil ([fired] { return fired->load(); }) && deliverPostedMessages();
}

} // namespace tessaline::test
