// Feeds arbitrary bytes to the processor as a host state chunk and as a settings file's
// contents. Aborts when the values change although the bytes hold no state element.
#include "processor/JucePlugin.h"
#include "processor/StateElement.h"

#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
tessaline::JucePlugin* plugin = nullptr;

juce::MemoryBlock stateNow()
{
    juce::MemoryBlock block;
    plugin->getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the user settings store out of the real home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaline-fuzz-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juceInit = new juce::ScopedJuceInitialiser_GUI();
    plugin = new tessaline::JucePlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) 1 << 20)
        return 0;

    const auto before = stateNow();
    const bool holdsState = tessaline::readStateElement (data, (int) size) != nullptr;
    plugin->setStateInformation (data, (int) size);

    if (! holdsState && stateNow() != before)
        std::abort();

    for (int i = 0; i < tessaline::numParameters; ++i)
    {
        const float v = plugin->getParameters()[i]->getValue();
        if (! (v >= 0.0f && v <= 1.0f) || ! std::isfinite (plugin->setASnapshot[(size_t) i])
            || ! std::isfinite (plugin->setBSnapshot[(size_t) i]))
            std::abort();
    }
    return 0;
}
