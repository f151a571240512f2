#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace tessaline
{

class SettingsFile;

/** Keys of the user settings store and the defaults that every reader passes. */
namespace SettingsKeys
{
    inline constexpr const char* editorWidth = "P3V5hnjusfk";
    inline constexpr const char* editorHeight = "6fZYtCuDLru";
    inline constexpr const char* processingMode = "UBddVJeyb23";
    inline constexpr const char* upsampling = "eVVgfyYDBW8";
    inline constexpr const char* analyzer = "JcCFuhijtOO";
    inline constexpr const char* tooltips = "MnFW8ou3zAi";

    inline constexpr const char* editorWidthDefault = "642";
    inline constexpr const char* editorHeightDefault = "370";
    inline constexpr const char* processingModeDefault = "5";
    inline constexpr const char* upsamplingDefault = "4";
    inline constexpr const char* analyzerDefault = "0";
    inline constexpr const char* tooltipsDefault = "1";
} // namespace SettingsKeys

/**
    The process-wide store of the user's settings, shared by every plug-in instance.

    The store is created on first use and dropped at every processor destruction, which
    writes it to its file; the next use reads the file again. Users hold it through a
    shared pointer, so an instance that is still in use by another plug-in instance's
    editor stays valid until that user lets go (and writes its pending values then).

    The audio thread never comes here: it reads the analyzer switch through
    analyzerEnabled(), which the store publishes whenever that key changes.
*/
class GlobalSettings
{
public:
    using Ptr = std::shared_ptr<GlobalSettings>;

    ~GlobalSettings();

    /** The single instance, created on first use; null for a re-entrant call made while
        this thread is creating it, and while the module is being unloaded (a store still
        alive then writes its file and is freed). */
    static Ptr getInstance();

    /** Writes the store to its file and drops it; the next getInstance reads the file again. */
    static void deleteInstance();

    /** The stored text for a key, or the given default when the key is missing. */
    juce::String getValue (const juce::String& key, const juce::String& defaultValue) const;

    /** Stores a value; the file is written 3000 ms after the last change. */
    void setValue (const juce::String& key, const juce::String& value);

    /** The file this store reads and writes. */
    juce::File getFile() const;

    /** Whether the analyzer is on; lock-free, for the audio thread. */
    static bool analyzerEnabled() noexcept { return analyzerOn.load (std::memory_order_relaxed); }

    /** Where the current settings file lies (its folder, name and suffix). */
    static juce::PropertiesFile::Options currentFileOptions();

    /** Where the former settings files lie, in the order they are tried. */
    static juce::Array<juce::PropertiesFile::Options> formerFileOptions();

    /** A settings file holds six short values; a larger one is refused unread, as one that
        does not parse, and moved aside. */
    static constexpr size_t maxFileBytes = 64 * 1024;

private:
    GlobalSettings() = default;

    void openFile();
    void publishAnalyzer() const;

    mutable juce::CriticalSection fileLock; // guards the propertiesFile pointer, not its values
    std::unique_ptr<SettingsFile> propertiesFile;

    static std::atomic<bool> analyzerOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettings)
};

} // namespace tessaline
