#include "processor/SettingsFiles.h"

#include "processor/JucePlugin.h"
#include "processor/StateElement.h"

namespace tessaline
{

juce::File settingsFileTarget (const juce::File& chosen)
{
    if (chosen.getFileExtension().toLowerCase().endsWith (".qtl"))
        return chosen;
    return juce::File (chosen.getFullPathName() + ".qtl");
}

bool writeSettingsFile (JucePlugin& processor, const juce::File& chosen)
{
    const auto target = settingsFileTarget (chosen);
    if (target.isDirectory())
        return false;

    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A short write (full disk, file size limit) does not always show in the stream's status:
    // only a temporary file that reads back as exactly the state may replace the old file.
    juce::MemoryBlock written;
    if (! temporary.getFile().loadFileAsData (written) || written != bytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool readSettingsFile (JucePlugin& processor, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxSettingsFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Read at most one byte past the bound: a file may grow, or report no size at all.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxSettingsFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxSettingsFileBytes)
        return false;

    auto xml = readStateElement (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr)
        return false;

    processor.applyStateXml (*xml);
    return true;
}

//==============================================================================
void JucePlugin::saveSettingsFile()
{
    // A new request replaces a dialog that is still open.
    settingsFileChooser = std::make_unique<juce::FileChooser> (SettingsFileDialog::saveTitle, juce::File(),
                                                               SettingsFileDialog::pattern, true, false, nullptr);
    settingsFileChooser->launchAsync (SettingsFileDialog::saveFlags, [this] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        if (chosen != juce::File())
            writeSettingsFile (*this, chosen);
    });
}

void JucePlugin::loadSettingsFile()
{
    settingsFileChooser = std::make_unique<juce::FileChooser> (SettingsFileDialog::loadTitle, juce::File(),
                                                               SettingsFileDialog::pattern, true, false, nullptr);
    settingsFileChooser->launchAsync (SettingsFileDialog::loadFlags, [this] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        if (chosen != juce::File())
            readSettingsFile (*this, chosen);
    });
}

} // namespace tessaline
