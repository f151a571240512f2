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
    listeners), wakes the message thread when the engine asks for it (a waiting rebuild, a
    latency to report, an analyzer window handed over), calls the engine there when woken and
    hands on each analyzer window. A timer backs the wake-up up: every
    Algo::messagePollIntervalMs while a rebuild waits or where the wake-up cannot reach the
    message loop, otherwise once a second, so that an idle instance costs its message thread
    next to nothing.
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

    /** Message thread: the timer's interval as it stands. */
    int backupIntervalMs() const noexcept { return getTimerInterval(); }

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

    /** On the message thread, woken or by the timer: the engine's call, the analyzer windows
        handed over since, and the timer's pace for what still waits. */
    void answer();

    static constexpr int idlePollIntervalMs = 1000;

    Algo& engine;
    std::vector<std::unique_ptr<Forwarder>> forwarders;
    std::function<void()> windowReady;
    MessageThreadWakeUp wakeUp { [this] { answer(); } };

    JUCE_DECLARE_NON_COPYABLE (EngineConnection)
};

} // namespace tessaline
