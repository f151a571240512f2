#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace tessaline::test
{

/** Points HOME at a fresh temporary folder for the lifetime of the object, so the user
    settings store reads and writes there. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tessaline-home", "", false))
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile (".config/Tessaline/Tessaline.settings"); }
    const juce::File folder;

private:
    juce::String previous;
};

/** The built bundle's folder (Tessaline.vst3). */
inline juce::File builtBundle()
{
    return juce::File (TESSALINE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

} // namespace tessaline::test
