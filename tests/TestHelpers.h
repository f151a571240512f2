#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <unistd.h>

namespace tessaline::test
{

/** A new, empty folder name in the temporary folder, unique across the test processes that
    ctest runs side by side (a name that merely does not exist yet may be picked twice). */
inline juce::File uniqueTemporaryFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile (prefix + "-" + juce::String ((int) getpid())
                                      + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                  "", false);
}

/** Points HOME at a fresh temporary folder for the lifetime of the object, so the user
    settings store reads and writes there. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : folder (uniqueTemporaryFolder ("tessaline-home"))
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
