#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace tessaline
{

/**
    The user settings file's keys and values in memory, written back to the file a while after
    the last change and when the object goes.

    The file is the framework's XML property-file form: a "PROPERTIES" root with one "VALUE"
    element per key, its attributes "name" and "val". Unlike the framework's own property file,
    this one never reads by name (the store hands it what it read through one descriptor),
    reads only that form, and writes every value as text, never re-parsed as XML.
*/
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    /** An empty store for the file (none: never written). Nothing is read. */
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** Writes pending changes. */
    ~SettingsFile() override;

    /** The keys and values of a settings file's text, or nothing when the text is not of the
        form this store writes: refused by the XML text check, no
        "PROPERTIES" root, or a "VALUE" element with content of its own (the framework would
        read such content as a value and writes it back as XML). */
    static std::optional<juce::StringPairArray> parse (const void* data, size_t numBytes);

    /** Takes keys and values as read from the file: nothing is marked as changed. */
    void setLoadedValues (const juce::StringPairArray& values);

    /** Writes the file now (through a temporary file beside it). False where it cannot be written. */
    bool save();

    /** Writes the file if something changed since it was read or last written. */
    bool saveIfNeeded();

    void setNeedsToBeSaved (bool needed);
    bool needsToBeSaved() const;

    const juce::File& getFile() const noexcept { return file; }

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const int saveDelayMs;
    bool needsWriting = false; // under the property set's lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace tessaline
