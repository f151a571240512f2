#pragma once

#include "engine/Algo.h"
#include "processor/MessageThreadWakeUp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tessaline
{

/** Marks the calling thread as one that runs the message loop, where it is JUCE's message thread. */
void noteMessageThreadIfCurrent();

/**
    Connects an engine to its plug-in's parameters and message thread. It passes the changes of
    the parameters the engine follows on to it (the output gain, then each band's gain,
    frequency and bandwidth, then the processing mode and the upsampling, in that order of
    listeners), wakes the message thread when the engine asks for it, calls the engine there
    when woken and every Algo::messagePollIntervalMs, and hands on each analyzer window the
    engine has handed over.
*/
class EngineConnection : private juce::Timer
{
public:
    using ParameterTable = std::array<juce::RangedAudioParameter*, numTableEntries>;

    /** Message thread or the host's set-up thread; call it once the engine exists. */
    EngineConnection (Algo& engine, const ParameterTable& table, std::function<void()> analyzerWindowReady);
    ~EngineConnection() override;

    /** Any thread, the audio thread included: asks for the engine's call on the message thread.
        False where no message loop can be reached. */
    bool wake() noexcept { return wakeUp.signal(); }

private:
    /** Passes one parameter's changes on as its table entry's. */
    struct Forwarder : juce::AudioProcessorParameter::Listener
    {
        Forwarder (Algo& e, juce::RangedAudioParameter& p, int tableEntry) : engine (e), parameter (p), entry (tableEntry) {}
        void parameterValueChanged (int, float newValue) override { engine.parameterValueChanged (entry, newValue); }
        void parameterGestureChanged (int, bool) override {}

        Algo& engine;
        juce::RangedAudioParameter& parameter;
        const int entry;
    };

    void timerCallback() override;

    Algo& engine;
    std::vector<std::unique_ptr<Forwarder>> forwarders;
    std::function<void()> windowReady;
    MessageThreadWakeUp wakeUp { [this] { engine.answerOnMessageThread(); } };

    JUCE_DECLARE_NON_COPYABLE (EngineConnection)
};

} // namespace tessaline
