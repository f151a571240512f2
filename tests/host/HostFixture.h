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

//==============================================================================
inline juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

inline std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** The plug-in's own component state inside the host's state (the VST3 envelope included). */
inline juce::MemoryBlock componentState (const juce::MemoryBlock& hostBytes)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

/** A host state whose component part is replaced. */
inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBytes, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize());
    if (xml == nullptr)
        return {};
    if (auto* child = xml->getChildByName ("IComponent"))
    {
        child->deleteAllChildElements();
        child->addTextElement (component.toBase64Encoding());
    }
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

} // namespace tessaline::test
