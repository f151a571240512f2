#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{

class JucePlugin;

/** The equaliser engine owned by the processor. */
class Algo : public juce::ChangeBroadcaster
{
public:
    explicit Algo (JucePlugin& owner);
    ~Algo() override;

    /** Sets up the engine for a sample rate: resets smoothers, clears buffers, designs all bands. */
    void prepare (double sampleRate);

    /** Processes one host block in place. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassedCall);
    void process (juce::AudioBuffer<double>& buffer, bool bypassedCall);

private:
    JucePlugin& plugin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Algo)
};

} // namespace tessaline
