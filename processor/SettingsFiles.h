#pragma once

#include <juce_core/juce_core.h>

namespace tessaline
{

class JucePlugin;

/** The settings-file dialogs: titles, pattern and flags. */
namespace SettingsFileDialog
{
    inline constexpr const char* saveTitle = "Save settings to...";
    inline constexpr const char* loadTitle = "Open a settings file...";
    inline constexpr const char* pattern = "*.qtl";
    inline constexpr int saveFlags = 2 | 4 | 128; // saveMode, canSelectFiles, warnAboutOverwriting
    inline constexpr int loadFlags = 1 | 4;       // openMode, canSelectFiles
} // namespace SettingsFileDialog

/** A valid settings file is a few kilobytes; anything above this is refused unread. */
inline constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

/** The file a save under the chosen name writes: ".qtl" is appended unless the name already
    ends in ".qtl" in any mix of cases ("mix" -> "mix.qtl", "mix.txt" -> "mix.txt.qtl"). */
juce::File settingsFileTarget (const juce::File& chosen);

/** Writes the processor's state into the file the chosen name leads to. The bytes go to a
    temporary file beside it first, which replaces the target only once it holds exactly the
    state bytes; on any failure an existing file there is left as it was. Returns whether
    the file now holds the state. */
bool writeSettingsFile (JucePlugin& processor, const juce::File& chosen);

/** Applies a settings file to the processor. Files that are not regular files or cannot be
    opened, are larger than maxSettingsFileBytes, or do not hold a state element change nothing. Returns whether a
    state was applied. */
bool readSettingsFile (JucePlugin& processor, const juce::File& file);

} // namespace tessaline
