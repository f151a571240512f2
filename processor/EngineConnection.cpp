#include "processor/EngineConnection.h"

namespace tessaline
{

void noteMessageThreadIfCurrent()
{
    // Asking JUCE takes a mutex: only here, off the audio thread; the engine asks the calling
    // thread's own record instead.
    if (juce::MessageManager::existsAndIsCurrentThread())
        threadRole::noteMessageLoop();
}

EngineConnection::EngineConnection (Algo& e, const ParameterTable& table, std::function<void()> analyzerWindowReady)
    : engine (e), windowReady (std::move (analyzerWindowReady))
{
    noteMessageThreadIfCurrent();

    auto follow = [this, &table] (int entry)
    {
        auto& p = *table[(size_t) entry];
        forwarders.push_back (std::make_unique<Forwarder> (engine, p, entry));
        p.addListener (forwarders.back().get());
    };
    follow (entryVolGain);
    for (int b = 0; b < numBands; ++b)
        for (const int kind : { kindGain, kindFrequency, kindBandwidth })
            follow (bandEntry (kind, b));
    follow (entryProcessingMode);
    follow (entryUpsampling);

    // The audio thread posts no messages: it counts analyzer hops and wakes the message thread,
    // where answer() turns them into calls of windowReady.
    startTimer (Algo::messagePollIntervalMs);
}

EngineConnection::~EngineConnection()
{
    stopTimer();
    for (auto& f : forwarders)
        f->parameter.removeListener (f.get());
}

void EngineConnection::timerCallback()
{
    answer();
}

void EngineConnection::answer()
{
    engine.answerOnMessageThread();

    // One call per hop: JUCE's asynchronous change messages would merge hops that a tick finds
    // together.
    for (int hops = engine.takeAnalyzerHops(); hops > 0; --hops)
        if (windowReady)
            windowReady();

    const bool waiting = ! wakeUp.isConnected() || engine.isRebuildPending();
    const int interval = waiting ? Algo::messagePollIntervalMs : idlePollIntervalMs;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

} // namespace tessaline
