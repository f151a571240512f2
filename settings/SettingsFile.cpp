/*
 * Keeps settings as a property set tied to one file. parse turns file bytes into name/value pairs,
 * refusing text that fails checkXmlText, a root other than PROPERTIES, or a VALUE element with
 * children; setLoadedValues installs them without marking anything to write. Each change marks the
 * set dirty and then restarts the save timer, saves at once for a zero delay, or leaves the write
 * to the destructor for a negative one. save rewrites the whole file.
 */
#include "settings/SettingsFile.h"

#include "settings/XmlTextCheck.h"

namespace tessaline
{

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
} // namespace

SettingsFile::SettingsFile (const juce::File& f, int millisecondsBeforeSaving)
    : juce::PropertySet (false), file (f), saveDelayMs (millisecondsBeforeSaving)
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

std::optional<juce::StringPairArray> SettingsFile::parse (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);
    if (checkXmlText (text, numBytes) != XmlTextProblem::none)
        return std::nullopt;

    // Read as the framework reads a file: a byte order mark at the start is skipped.
    juce::XmlDocument document (juce::String::createStringFromData (text, (int) numBytes));
    const auto root = document.getDocumentElement();
    if (root == nullptr || ! root->hasTagName (fileTag))
        return std::nullopt;

    // Keys compare case-sensitively; a repeated name keeps its last value, and a VALUE without a
    // name is skipped.
    juce::StringPairArray values (false);
    for (auto* e : root->getChildWithTagNameIterator (valueTag))
    {
        if (e->getNumChildElements() > 0)
            return std::nullopt;
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isNotEmpty())
            values.set (name, e->getStringAttribute (valueAttribute));
    }
    return values;
}

void SettingsFile::setLoadedValues (const juce::StringPairArray& values)
{
    const juce::ScopedLock sl (getLock());
    getAllProperties() = values;
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    // Cancels a pending delayed save, which this write covers.
    stopTimer();

    // An empty path marks a store that is never written. A failure here or in writeTo leaves
    // needsWriting set, so the timer or destructor tries again.
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = document.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, properties.getAllKeys()[i]);
        e->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }

    if (! document.writeTo (file, {}))
        return false;
    needsWriting = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

void SettingsFile::setNeedsToBeSaved (bool needed)
{
    const juce::ScopedLock sl (getLock());
    needsWriting = needed;
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    // Called with the property set's lock held.
    needsWriting = true;
    if (saveDelayMs > 0)
        startTimer (saveDelayMs);
    else if (saveDelayMs == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

} // namespace tessaline
