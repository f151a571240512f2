#pragma once

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace tessaline::test
{

/** Loads the built Tessaline.vst3 through JUCE's VST3 hosting, as a DAW does. */
class HostedPlugin
{
public:
    static juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtBundle().getFullPathName());
        if (found.size() != 1)
            ADD_FAILURE() << "expected one plug-in class in " << builtBundle().getFullPathName();
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not load the bundle: " << error;
        return instance;
    }
};

} // namespace tessaline::test
