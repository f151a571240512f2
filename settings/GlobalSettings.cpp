#include "settings/GlobalSettings.h"

#include "settings/FileAccess.h"
#include "settings/SettingsFile.h"

namespace tessaline
{

std::atomic<bool> GlobalSettings::analyzerOn { false };

namespace
{
const char* const pluginTitle = "Quorvel Tessaline";
constexpr int millisecondsBeforeSaving = 3000;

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
    o.millisecondsBeforeSaving = millisecondsBeforeSaving;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

/** What a settings file at a path holds. */
struct ReadResult
{
    FileReadStatus status;
    std::optional<juce::StringPairArray> values; // set where the file was read and is of our form
};

ReadResult readSettings (const juce::File& path)
{
    const auto contents = readRegularFile (path, GlobalSettings::maxFileBytes);
    if (contents.status != FileReadStatus::read)
        return { contents.status, std::nullopt };
    return { contents.status, SettingsFile::parse (contents.bytes.getData(), contents.bytes.getSize()) };
}

std::unique_ptr<SettingsFile> makeFile (const juce::File& path)
{
    return std::make_unique<SettingsFile> (path, millisecondsBeforeSaving);
}

/** Opens the current settings file, which is there. One that cannot be opened gives an empty
    store; one that is not a regular file, too large or not of the form written here is moved
    aside (as "<name>.refused", earlier refused files kept) and the store starts empty, as with a
    file that does not parse. */
std::unique_ptr<SettingsFile> openExistingFile (const juce::File& path, const ReadResult& read)
{
    if (read.values.has_value())
    {
        auto file = makeFile (path);
        file->setLoadedValues (*read.values);
        return file;
    }
    if (read.status == FileReadStatus::unreadable || moveAsideRefused (path))
        return makeFile (path);

    // Not even a move: an empty store that is never written, so the refused file stays intact.
    return makeFile (juce::File());
}

void writeDefaults (SettingsFile& file)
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

    const auto currentPath = currentFileOptions().getDefaultFile();
    const auto current = currentPath.getFullPathName().isNotEmpty() ? readSettings (currentPath)
                                                                    : ReadResult { FileReadStatus::missing, std::nullopt };
    if (current.status != FileReadStatus::missing && current.status != FileReadStatus::directory)
    {
        propertiesFile = openExistingFile (currentPath, current);
        publishAnalyzer();
        return;
    }

    propertiesFile = makeFile (currentPath);

    juce::Array<juce::File> tried { currentPath };
    for (const auto& options : formerFileOptions())
    {
        const auto path = options.getDefaultFile();
        if (path.getFullPathName().isEmpty() || tried.contains (path))
            continue; // on this platform that location is the current file or an earlier one
        tried.add (path);

        const auto former = readSettings (path);
        if (former.status == FileReadStatus::missing || former.status == FileReadStatus::directory)
            continue;

        // A former file that cannot be read or is not of our form counts as found, like one
        // that does not parse: nothing is copied.
        if (former.values.has_value())
            for (const auto& key : former.values->getAllKeys())
                propertiesFile->setValue (key, (*former.values)[key]);

        // The former folder goes only once its values are safely in the new file.
        if (propertiesFile->save())
            path.getParentDirectory().deleteRecursively();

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
