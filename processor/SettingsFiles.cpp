/*
 * Saves and loads the processor's state as ".qtl" files through asynchronous file dialogs. A save
 * goes from the dialog to writeSettingsFile, which takes the state bytes from getStateInformation,
 * writes them to a temporary file, checks them and only then swaps that file in. A load goes from
 * the dialog to readSettingsFile, which reads the file with a size cap, checks it with
 * readStateElement and hands the element to applyStateXml. The static asserts keep the header's
 * literal dialog flags equal to JUCE's flags and the file cap equal to the state cap.
 */
#include "processor/SettingsFiles.h"

#include "processor/JucePlugin.h"
#include "processor/StateElement.h"
#include "settings/FileAccess.h"

namespace tessaline
{

static_assert (maxSettingsFileBytes == maxStateBytes, "a settings file holds exactly a state");
static_assert (SettingsFileDialog::saveFlags
               == (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                   | juce::FileBrowserComponent::warnAboutOverwriting));
static_assert (SettingsFileDialog::loadFlags == (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles));

juce::File settingsFileTarget (const juce::File& chosen)
{
    // The extension is lowercased before the test, so "mix.QTL" is kept as it is.
    if (chosen.getFileExtension().toLowerCase().endsWith (".qtl"))
        return chosen;
    return juce::File (chosen.getFullPathName() + ".qtl");
}

bool writeSettingsFile (JucePlugin& processor, const juce::File& chosen)
{
    const auto target = settingsFileTarget (chosen);
    // A directory under the target name stops the save before anything is written.
    if (target.isDirectory())
        return false;

    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);

    // Returning early lets the TemporaryFile destructor delete the hidden file, so the target
    // stays untouched.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the file is read back.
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

    // The result tells whether the temporary file actually replaced the target.
    return temporary.overwriteTargetFileWithTemporary();
}

bool readSettingsFile (JucePlugin& processor, const juce::File& file)
{
    // Any status other than read (not a regular file, too large, unreadable) changes nothing.
    const auto contents = readRegularFile (file, (size_t) maxSettingsFileBytes);
    if (contents.status != FileReadStatus::read)
        return false;

    auto xml = readStateElement (contents.bytes.getData(), (int) contents.bytes.getSize());
    if (xml == nullptr)
        return false;

    // The state is applied only after it has passed all the checks above.
    processor.applyStateXml (*xml);
    return true;
}

//==============================================================================
namespace
{
/** Opens one settings-file dialog in the chooser slot (replacing a dialog still open) and
    hands the chosen file, if any, to the action. */
void launchDialog (std::unique_ptr<juce::FileChooser>& slot, const char* title, int flags,
                   std::function<void (const juce::File&)> action)
{
    // Assigning to the slot destroys any chooser still open, so at most one dialog is live; the
    // member keeps it alive until its callback runs.
    slot = std::make_unique<juce::FileChooser> (title, juce::File(), SettingsFileDialog::pattern, true, false, nullptr);
    slot->launchAsync (flags, [action = std::move (action)] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        // A cancelled dialog yields the default File, so no action runs.
        if (chosen != juce::File())
            action (chosen);
    });
}
} // namespace

void JucePlugin::saveSettingsFile()
{
    // The write's result is not reported to the user.
    launchDialog (settingsFileChooser, SettingsFileDialog::saveTitle, SettingsFileDialog::saveFlags,
                  [this] (const juce::File& chosen) { writeSettingsFile (*this, chosen); });
}

void JucePlugin::loadSettingsFile()
{
    launchDialog (settingsFileChooser, SettingsFileDialog::loadTitle, SettingsFileDialog::loadFlags,
                  [this] (const juce::File& chosen) { readSettingsFile (*this, chosen); });
}

} // namespace tessaline
