#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{

class JucePlugin;

/** The plug-in's editor window. */
class JuceEditor : public juce::AudioProcessorEditor
{
public:
    explicit JuceEditor (JucePlugin& processor);
    ~JuceEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JucePlugin& plugin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceEditor)
};

} // namespace tessaline
