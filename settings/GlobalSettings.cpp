#include "settings/GlobalSettings.h"

namespace tessaline
{

std::atomic<bool> GlobalSettings::analyzerOn { false };

namespace
{
const char* const pluginTitle = "Quorvel Tessaline";

// Set when the holder is destroyed, that is when the bundle is unloaded or the process exits.
// Constant-initialised and trivially destructible, so it stays readable to the very end.
std::atomic<bool> holderGone { false };

struct SettingsHolder
{
    /** Runs when the module is unloaded: a store still alive then writes its pending values
        and is freed, so that loading and unloading the bundle loses nothing. */
    ~SettingsHolder()
    {
        GlobalSettings::Ptr last;
        {
            const juce::ScopedLock sl (lock);
            holderGone = true;
            last = std::atomic_exchange (&instance, GlobalSettings::Ptr());
        }
        last.reset(); // the last owner's release writes the file
    }

    juce::CriticalSection lock; // guards creation and deletion of the instance
    GlobalSettings::Ptr instance;
    bool creatingInstance = false;
};

SettingsHolder& holder()
{
    // Lives exactly as long as the module: made by the first use, destroyed at unload.
    static SettingsHolder h;
    return h;
}

juce::String applicationName()
{
    return juce::String (pluginTitle).replace ("Quorvel ", "").replace (" ", "_");
}

juce::PropertiesFile::Options makeOptions (const juce::String& name, const juce::String& librarySubFolder)
{
    juce::PropertiesFile::Options o;
    o.applicationName = name;
   #if JUCE_MAC
    o.folderName = name;
   #else
    // Linux programs keep their settings under ~/.config.
    o.folderName = ".config/" + name;
   #endif
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = librarySubFolder;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

void writeDefaults (juce::PropertiesFile& file)
{
    using namespace SettingsKeys;
    file.setValue (editorWidth, editorWidthDefault);
    file.setValue (editorHeight, editorHeightDefault);
    file.setValue (processingMode, processingModeDefault);
    file.setValue (upsampling, upsamplingDefault);
    file.setValue (analyzer, analyzerDefault);
    file.setValue (tooltips, tooltipsDefault);
}
} // namespace

juce::PropertiesFile::Options GlobalSettings::currentFileOptions()
{
    return makeOptions (applicationName(), "Application Support");
}

juce::Array<juce::PropertiesFile::Options> GlobalSettings::formerFileOptions()
{
    const auto current = applicationName();
    const auto former = "Quorvel_" + current;
    return { makeOptions (former, "Application Support"),
             makeOptions (current, "Preferences"),
             makeOptions (former, "Preferences") };
}

GlobalSettings::~GlobalSettings()
{
    const juce::ScopedLock sl (fileLock);
    propertiesFile.reset(); // writes pending changes
}

GlobalSettings::Ptr GlobalSettings::getInstance()
{
    if (holderGone)
        return nullptr; // the module is being unloaded: readers fall back to the defaults

    auto& h = holder();
    if (auto p = std::atomic_load (&h.instance))
        return p;

    const juce::ScopedLock sl (h.lock);
    if (auto p = std::atomic_load (&h.instance))
        return p;

    if (h.creatingInstance)
        return nullptr;

    h.creatingInstance = true;
    Ptr created;
    try
    {
        created.reset (new GlobalSettings());
        created->openFile();
    }
    catch (...)
    {
        h.creatingInstance = false;
        throw;
    }
    h.creatingInstance = false;
    std::atomic_store (&h.instance, created);
    return created;
}

void GlobalSettings::deleteInstance()
{
    if (holderGone)
        return;

    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    auto old = std::atomic_exchange (&h.instance, Ptr());
    if (old == nullptr)
        return;

    // Writes the pending values and reads the file again, so that a user still holding
    // the old store keeps working on what is on disk; the last user's release writes
    // whatever it adds.
    old->openFile();
}

void GlobalSettings::openFile()
{
    const juce::ScopedLock sl (fileLock);
    propertiesFile.reset();

    auto file = std::make_unique<juce::PropertiesFile> (currentFileOptions());
    const auto currentPath = file->getFile();
    propertiesFile = std::move (file);

    if (currentPath.getFullPathName().isNotEmpty() && currentPath.existsAsFile())
    {
        publishAnalyzer();
        return;
    }

    juce::Array<juce::File> tried { currentPath };
    for (const auto& options : formerFileOptions())
    {
        const auto path = options.getDefaultFile();
        if (path.getFullPathName().isEmpty() || tried.contains (path))
            continue; // on this platform that location is the current file or an earlier one
        tried.add (path);

        if (! path.existsAsFile())
            continue;

        juce::PropertiesFile former (options);
        propertiesFile->addAllPropertiesFrom (former);

        // The former folder goes only once its values are safely in the new file.
        if (propertiesFile->save())
            path.getParentDirectory().deleteRecursively();

        former.setNeedsToBeSaved (false);
        publishAnalyzer();
        return;
    }

    writeDefaults (*propertiesFile);
    publishAnalyzer();
}

juce::String GlobalSettings::getValue (const juce::String& key, const juce::String& defaultValue) const
{
    const juce::ScopedLock sl (fileLock);
    return propertiesFile != nullptr ? propertiesFile->getValue (key, defaultValue) : defaultValue;
}

void GlobalSettings::setValue (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (fileLock);
    if (propertiesFile == nullptr)
        return;
    propertiesFile->setValue (key, value);
    if (key == SettingsKeys::analyzer)
        publishAnalyzer();
}

juce::File GlobalSettings::getFile() const
{
    const juce::ScopedLock sl (fileLock);
    return propertiesFile != nullptr ? propertiesFile->getFile() : juce::File();
}

void GlobalSettings::publishAnalyzer() const
{
    const bool on = propertiesFile != nullptr
                    && propertiesFile->getValue (SettingsKeys::analyzer, SettingsKeys::analyzerDefault) == "1";
    analyzerOn.store (on, std::memory_order_relaxed);
}

} // namespace tessaline
