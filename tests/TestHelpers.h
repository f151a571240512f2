#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace tessaline::test
{

/** Points HOME at a fresh temporary folder for the lifetime of the object, so the user
    settings store reads and writes there. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : folder (uniqueFolder())
    {
        folder.deleteRecursively(); // a leftover of a crashed run with the same process id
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
    // Test processes run in parallel: the name carries the process id and a per-process count.
    static juce::File uniqueFolder()
    {
        static std::atomic<int> counter { 0 };
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("tessaline-home-" + juce::String ((int) getpid()) + "-" + juce::String (counter++));
    }

    juce::String previous;
};

/** The built bundle's folder (Tessaline.vst3). */
inline juce::File builtBundle()
{
    return juce::File (TESSALINE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

} // namespace tessaline::test
