#include "settings/GlobalSettings.h"

#include "settings/XmlTextCheck.h"

#include <cstring>
#include <filesystem>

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

/** Whether a settings file may be given to the framework: a regular file holding a text of
    bounded size that passes checkXmlText. The framework would also read its two binary forms,
    which this store never writes (the compressed one inflates without bound). */
bool isReadableSettingsFile (const juce::File& file)
{
    // Opening a pipe would wait for a writer; a device may never end.
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return true; // the framework cannot read it either: an empty store

    // At most one byte past the bound is read, whatever the file claims.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) GlobalSettings::maxFileBytes + 1);
    if (bytes.getSize() > GlobalSettings::maxFileBytes)
        return false;

    const auto* text = static_cast<const char*> (bytes.getData());
    if (bytes.getSize() >= 4 && (std::memcmp (text, "PROP", 4) == 0 || std::memcmp (text, "CPRP", 4) == 0))
        return false;

    // The framework first parses the first 8192 bytes alone, for the outer tag: a character
    // cut there would make its parser read past them.
    const auto prefix = juce::jmin (bytes.getSize(), (size_t) 8192);
    return isValidUtf8 (text, prefix) && checkXmlText (text, bytes.getSize()) == XmlTextProblem::none;
}

/** Whether every value a loaded file holds may reach the framework's parser again: saving
    parses each value to find out whether it is XML. */
bool holdsReadableValues (juce::PropertiesFile& file)
{
    for (const auto& value : file.getAllProperties().getAllValues())
        if (checkXmlText (value) != XmlTextProblem::none)
            return false;
    return true;
}

/** Opens the current settings file, which exists. The framework reads a file when it opens it,
    with no way to skip the reading; a file that must not reach its parser (or whose values
    must not) is moved aside to "<name>.refused" first, and the store starts empty, as with a
    file that does not parse. */
std::unique_ptr<juce::PropertiesFile> openExistingFile (const juce::PropertiesFile::Options& options, const juce::File& path)
{
    if (isReadableSettingsFile (path))
    {
        auto file = std::make_unique<juce::PropertiesFile> (options);
        if (holdsReadableValues (*file))
            return file;
        file->getAllProperties().clear();
        file->setNeedsToBeSaved (false);
    }

    if (path.moveFileTo (path.getSiblingFile (path.getFileName() + ".refused")))
        return std::make_unique<juce::PropertiesFile> (options);

    // Not even a rename: an empty store that is never written.
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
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

    const auto current = currentFileOptions();
    const auto currentPath = current.getDefaultFile();

    if (currentPath.getFullPathName().isNotEmpty() && currentPath.existsAsFile())
    {
        propertiesFile = openExistingFile (current, currentPath);
        publishAnalyzer();
        return;
    }

    propertiesFile = std::make_unique<juce::PropertiesFile> (current);

    juce::Array<juce::File> tried { currentPath };
    for (const auto& options : formerFileOptions())
    {
        const auto path = options.getDefaultFile();
        if (path.getFullPathName().isEmpty() || tried.contains (path))
            continue; // on this platform that location is the current file or an earlier one
        tried.add (path);

        if (! path.existsAsFile())
            continue;

        // A former file that must not be parsed counts as found, like one that does not parse:
        // nothing is copied.
        if (isReadableSettingsFile (path))
        {
            juce::PropertiesFile former (options);
            if (holdsReadableValues (former))
                propertiesFile->addAllPropertiesFrom (former);
            former.setNeedsToBeSaved (false);
        }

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
