#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{

class JucePlugin;

/** Makes the plug-in's look-and-feel the framework's default. The default belongs to JUCE's GUI
    (Desktop), which only the message thread may touch: called on another thread while JUCE runs
    its own message thread, it posts the change to the message thread. */
void makeLookAndFeelDefault();

/** The processor's editor, with the plug-in's look-and-feel installed as the default first. */
juce::AudioProcessorEditor* createPluginEditor (JucePlugin& processor);

} // namespace tessaline
