// Feeds arbitrary bytes to the processor as a host state chunk and to the user settings store
// as its settings file. A crash, a sanitizer report or a hang (libFuzzer's -timeout) is a
// finding; so is a changed value where the bytes surely hold no state (fuzz/InputOracle.h,
// independent of the plug-in's own reading), and a value out of its range.
#include "fuzz/InputOracle.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
tessaline::JucePlugin* plugin = nullptr;
juce::File settingsFile;

std::vector<float> valuesNow()
{
    std::vector<float> values;
    for (int i = 0; i < tessaline::numParameters; ++i)
    {
        values.push_back (plugin->getParameters()[i]->getValue());
        values.push_back (plugin->setASnapshot[(size_t) i]);
        values.push_back (plugin->setBSnapshot[(size_t) i]);
    }
    return values;
}

void check (bool fact)
{
    if (! fact)
        std::abort();
}

void fuzzStateChunk (const uint8_t* data, size_t size)
{
    const auto before = valuesNow();
    plugin->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    if (tessaline::oracle::surelyNoState (data, size))
        check (valuesNow() == before);

    for (int i = 0; i < tessaline::numParameters; ++i)
    {
        const float v = plugin->getParameters()[i]->getValue();
        check (v >= 0.0f && v <= 1.0f);
        check (std::isfinite (plugin->setASnapshot[(size_t) i]) && std::isfinite (plugin->setBSnapshot[(size_t) i]));
    }
}

void fuzzSettingsFile (const uint8_t* data, size_t size)
{
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithData (data, size);
    tessaline::GlobalSettings::deleteInstance();

    if (auto store = tessaline::GlobalSettings::getInstance())
    {
        if (tessaline::oracle::surelyUnusableSettingsFile (data, size))
            check (store->getValue (tessaline::SettingsKeys::processingMode, "default") == "default");
        store->setValue (tessaline::SettingsKeys::editorWidth, "700"); // saved, with every value read, when dropped
    }

    tessaline::GlobalSettings::deleteInstance();
    settingsFile.getParentDirectory().deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the user settings store out of the real home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessaline-fuzz-home-" + juce::String ((int) getpid()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juceInit = new juce::ScopedJuceInitialiser_GUI();
    plugin = new tessaline::JucePlugin();
    settingsFile = tessaline::GlobalSettings::currentFileOptions().getDefaultFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzStateChunk (data, size);
    fuzzSettingsFile (data, size);
    return 0;
}
