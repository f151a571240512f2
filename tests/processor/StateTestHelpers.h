#pragma once

#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaline::test
{

/** The bytes the host would store for the processor now. */
inline juce::MemoryBlock stateBytes (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** An element in the binary form the host chunk and settings files use. */
inline juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** 64-bit FNV-1a of a block: pins exact bytes in a test. */
inline uint64_t fnv1a (const juce::MemoryBlock& block)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        h ^= (uint8_t) block[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

/** Every normalised parameter value and both settings sets of a processor. */
struct ValueSnapshot
{
    std::vector<float> parameters, setA, setB;

    explicit ValueSnapshot (const JucePlugin& p)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            parameters.push_back (p.getParameters()[i]->getValue());
            setA.push_back (p.setASnapshot[(size_t) i]);
            setB.push_back (p.setBSnapshot[(size_t) i]);
        }
    }

    bool operator== (const ValueSnapshot& o) const { return parameters == o.parameters && setA == o.setA && setB == o.setB; }
};

/** Counts listener calls per host index while it lives. */
class NotificationCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit NotificationCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~NotificationCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    int count (int index) const { return counts[(size_t) index]; }
    int total() const
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }

private:
    void parameterValueChanged (int index, float) override
    {
        if (index >= 0 && index < (int) counts.size())
            ++counts[(size_t) index];
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::vector<int> counts = std::vector<int> ((size_t) numParameters + 1, 0);
};

/** Sets every parameter and every settings-set entry to a random value. */
inline void randomise (JucePlugin& p, juce::Random& random)
{
    for (int i = 0; i < numParameters; ++i)
    {
        p.getParameters()[i]->setValueNotifyingHost (random.nextFloat());
        p.setASnapshot[(size_t) i] = random.nextFloat() * 2.0f - 0.5f;
        p.setBSnapshot[(size_t) i] = random.nextFloat() * 2.0f - 0.5f;
    }
}

/** Applies a processor's state to itself until its bytes stop changing. A plain value read
    back passes through its normalisation, which may move a frequency or a bandwidth by one
    float step; a settled state is written back byte for byte. Returns whether it settled. */
inline bool settle (juce::AudioProcessor& p)
{
    auto bytes = stateBytes (p);
    for (int i = 0; i < 8; ++i)
    {
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        auto next = stateBytes (p);
        if (next == bytes)
            return true;
        bytes = std::move (next);
    }
    return false;
}

/** A processor made with a fresh, empty user settings store (so the store-based defaults
    are the built-in ones). */
class FreshProcessor
{
public:
    FreshProcessor() : plugin ((GlobalSettings::deleteInstance(), std::make_unique<JucePlugin>())) {}

    JucePlugin& operator*() { return *plugin; }
    JucePlugin* operator->() { return plugin.get(); }

private:
    ScopedTemporaryHome home;
    std::unique_ptr<JucePlugin> plugin;
};

} // namespace tessaline::test
