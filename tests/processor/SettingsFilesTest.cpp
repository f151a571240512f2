/*
 * Tests saving and loading settings files through settingsFileTarget, writeSettingsFile and
 * readSettingsFile, and the dialogs the plugin opens for them. The fixture makes a fresh folder,
 * gives its processor random values from seed 21 so its state differs from a new one, and removes
 * the folder when the test ends. Writes must produce exactly stateBytes and leave no temporary
 * file behind; failed writes and refused reads must leave the old file and the processor
 * untouched. POSIX calls (setrlimit, mkfifo, truncate, geteuid) build the failures and special
 * files the cases need.
 */
#include "Display.h"
#include "processor/SettingsFiles.h"
#include "processor/StateElement.h"
#include "processor/StateTestHelpers.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaline;
using test::FreshProcessor;
using test::ValueSnapshot;

namespace
{
class SettingsFiles : public ::testing::Test
{
protected:
    SettingsFiles()
    {
        folder.createDirectory();
        juce::Random random (21);
        test::randomise (*plugin, random);
    }

    ~SettingsFiles() override { folder.deleteRecursively(); }

    juce::MemoryBlock contentsOf (const juce::File& f) const
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    // Counts the entries directly inside the folder; the search type does not ask to ignore hidden
    // files, so hidden entries are counted too.
    int hiddenAndVisibleFiles() const { return (int) folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(); }

    const juce::File folder = test::uniqueTemporaryFolder ("tessaline-settings");
    FreshProcessor plugin;
};
} // namespace

// The extension is matched without regard to case and only at the end of the name: "mix.QTL" is
// kept, "mix.qtl.bak" and "mixqtl" get ".qtl" added, and ".qtl" already counts as having it.
TEST_F (SettingsFiles, TheNameGetsTheExtensionUnlessItHasIt)
{
    const std::pair<const char*, const char*> cases[] = {
        { "mix", "mix.qtl" },       { "mix.txt", "mix.txt.qtl" }, { "mix.QTL", "mix.QTL" },
        { "mix.qtl", "mix.qtl" },   { "mix.Qtl", "mix.Qtl" },     { "mix.qtl.bak", "mix.qtl.bak.qtl" },
        { "mixqtl", "mixqtl.qtl" }, { ".qtl", ".qtl" },
    };
    for (auto& [chosen, written] : cases)
    {
        SCOPED_TRACE (chosen);
        EXPECT_EQ (settingsFileTarget (folder.getChildFile (chosen)), folder.getChildFile (written));
    }

    // Saving under "mix.txt" leaves a file of that name alone.
    const auto other = folder.getChildFile ("mix.txt");
    ASSERT_TRUE (other.replaceWithText ("notes"));
    // The write goes to "mix.txt.qtl", so the existing text file keeps its contents.
    ASSERT_TRUE (writeSettingsFile (*plugin, other));
    EXPECT_EQ (other.loadFileAsString(), "notes");
    EXPECT_TRUE (folder.getChildFile ("mix.txt.qtl").existsAsFile());
}

TEST_F (SettingsFiles, ASavedFileHoldsExactlyTheStateBytesAndLoadsIntoAnotherInstance)
{
    const auto file = folder.getChildFile ("mix.qtl");
    ASSERT_TRUE (writeSettingsFile (*plugin, folder.getChildFile ("mix")));
    EXPECT_EQ (contentsOf (file), test::stateBytes (*plugin));
    EXPECT_EQ (hiddenAndVisibleFiles(), 1) << "no temporary file is left behind";

    FreshProcessor other;
    ASSERT_TRUE (readSettingsFile (*other, file));
    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = plugin->parameterAt (i);
        // The source value is sent to plain and back before the comparison, so a parameter whose
        // plain values are snapped still compares exactly.
        EXPECT_EQ (other->parameterAt (i)->getValue(), p->convertTo0to1 (p->convertFrom0to1 (p->getValue()))) << i;
        if (i != hostEnaAB)
        {
            EXPECT_EQ (other->setASnapshot[(size_t) i], plugin->setASnapshot[(size_t) i]) << i;
            EXPECT_EQ (other->setBSnapshot[(size_t) i], plugin->setBSnapshot[(size_t) i]) << i;
        }
    }
}

TEST_F (SettingsFiles, SavingOverAnOldFileLeavesOnlyTheNewBytes)
{
    const auto file = folder.getChildFile ("mix.qtl");
    // If the new state is shorter than the old file, any tail of the old bytes left behind would
    // fail the exact comparison below.
    juce::MemoryBlock old (20000);
    old.fillWith (0x5a);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    ASSERT_TRUE (writeSettingsFile (*plugin, file));
    EXPECT_EQ (contentsOf (file), test::stateBytes (*plugin));
    EXPECT_EQ (hiddenAndVisibleFiles(), 1);
}

TEST_F (SettingsFiles, AFailedSaveLeavesTheOldFileAsItWas)
{
    const auto file = folder.getChildFile ("mix.qtl");
    ASSERT_TRUE (file.replaceWithText ("the user's old settings"));

    {
        // A file size limit makes the write come up short, as a full disk would; it holds for
        // root as well, unlike permission bits.
        rlimit previous {};
        // The file size limit drops to 100 bytes, and SIGXFSZ is ignored, so crossing the limit
        // makes the write fail with an error instead of ending the process.
        getrlimit (RLIMIT_FSIZE, &previous);
        auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = 100;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

        const bool written = writeSettingsFile (*plugin, file);

        // The limit and the handler are restored before any check, so a failed expectation cannot
        // leave them in force for later tests.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (written);
        EXPECT_EQ (file.loadFileAsString(), "the user's old settings");
        EXPECT_EQ (hiddenAndVisibleFiles(), 1) << "the temporary file is removed";
    }

    {
        // A folder that cannot be written to (only without root's override).
        if (geteuid() == 0)
        {
            std::cout << "[ note ] running as root: the read-only folder case is covered by the size limit above\n";
        }
        else
        {
            // Root ignores the folder's permission bits, so this case runs only for other users.
            ASSERT_TRUE (folder.setReadOnly (true, false));
            EXPECT_FALSE (writeSettingsFile (*plugin, file));
            folder.setReadOnly (false, false);
            EXPECT_EQ (file.loadFileAsString(), "the user's old settings");
        }
    }

    // A path whose folder is a regular file.
    EXPECT_FALSE (writeSettingsFile (*plugin, file.getChildFile ("inside")));
    // Writing below a regular file fails because that path cannot be a folder, and the file itself
    // stays as it was.
    EXPECT_EQ (file.loadFileAsString(), "the user's old settings");

    // A folder of the target's name is not replaced.
    const auto dir = folder.getChildFile ("set.qtl");
    ASSERT_TRUE (dir.createDirectory());
    // The name already ends in .qtl, so the target is the directory itself; the write must fail
    // and leave the directory in place.
    EXPECT_FALSE (writeSettingsFile (*plugin, dir));
    EXPECT_TRUE (dir.isDirectory());
}

TEST_F (SettingsFiles, LoadingSomethingElseChangesNothing)
{
    const auto before = test::stateBytes (*plugin);
    juce::MemoryBlock valid;
    {
        FreshProcessor other;
        valid = test::stateBytes (*other);
    }

    const auto write = [this] (const char* name, const juce::MemoryBlock& data)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    };
    // A copy of the state without its first eight bytes and its last one, so this file lacks the
    // leading bytes a settings file must start with.
    juce::MemoryBlock plainXml (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);
    juce::MemoryBlock wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';
    juce::MemoryBlock oversized = valid;
    // One byte over maxSettingsFileBytes and zero-filled past a valid state, so its size is the
    // only reason to refuse it.
    oversized.setSize ((size_t) maxSettingsFileBytes + 1, true);

    // A missing file, a folder, an empty file and the three altered copies must each fail and
    // leave the state bytes as they were.
    const juce::File files[] = {
        folder.getChildFile ("missing.qtl"),
        folder,
        write ("empty.qtl", {}),
        write ("plain.qtl", plainXml),
        write ("magic.qtl", wrongMagic),
        write ("oversized.qtl", oversized),
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_FALSE (readSettingsFile (*plugin, f));
        EXPECT_EQ (test::stateBytes (*plugin), before);
    }

    // The bound is what refuses the large file: the same state with a little padding loads.
    juce::MemoryBlock padded = valid;
    // The state plus 4096 zero bytes is accepted, and the load changes the state because the other
    // processor held its starting values, not these random ones.
    padded.setSize (valid.getSize() + 4096, true);
    EXPECT_TRUE (readSettingsFile (*plugin, write ("padded.qtl", padded)));
    EXPECT_NE (test::stateBytes (*plugin), before);
}

TEST_F (SettingsFiles, TheDialogsOpenWithTheirTitlesAndPattern)
{
    // Without zenity or kdialog the framework shows its own dialog inside the process, where
    // the arguments the processor launched it with can be read back.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would open in another process";
    if (! test::haveDisplay())
        GTEST_SKIP() << "the framework's dialog needs a display: run under xvfb-run";

    struct Case
    {
        void (JucePlugin::*launch)();
        const char* title;
        bool saveMode;
    };
    for (const auto& c : { Case { &JucePlugin::saveSettingsFile, "Save settings to...", true },
                           Case { &JucePlugin::loadSettingsFile, "Open a settings file...", false } })
    {
        SCOPED_TRACE (c.title);
        ((*plugin).*c.launch)();

        // The launch returns with the dialog box already the current modal component, so its title
        // and browser can be read at once.
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), c.title);

        juce::FileBrowserComponent* browser = nullptr;
        // Walks the dialog's whole component tree depth first and keeps the last
        // FileBrowserComponent it finds.
        std::function<void (juce::Component&)> find = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = b;
                find (*child);
            }
        };
        find (*box);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->isSaveMode(), c.saveMode);
        // The browser accepts only names ending in .qtl; a bare "qtl" has no extension and is
        // refused.
        EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("mix.qtl")));
        EXPECT_FALSE (browser->isFileSuitable (folder.getChildFile ("mix.txt")));
        EXPECT_FALSE (browser->isFileSuitable (folder.getChildFile ("qtl")));

        box->exitModalState (0); // cancelled: nothing is written or read
    }
    EXPECT_EQ (hiddenAndVisibleFiles(), 0);
}

TEST_F (SettingsFiles, APipeOrADeviceIsRefusedUnopened)
{
    const auto before = test::stateBytes (*plugin);
    const auto pipe = folder.getChildFile ("pipe.qtl");
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so both
    // must be refused from their file type before any read.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readSettingsFile (*plugin, pipe));
    EXPECT_FALSE (readSettingsFile (*plugin, juce::File ("/dev/zero")));
    EXPECT_EQ (test::stateBytes (*plugin), before);
}

TEST_F (SettingsFiles, AnOversizedFileIsRefusedUnread)
{
    // A sparse file far beyond the bound: reading it would take a while and much memory.
    const auto file = folder.getChildFile ("huge.qtl");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << test::stateBytes (*plugin);
    }
    // truncate extends the file to 2^40 bytes without writing them, so it needs little disk space,
    // and readSettingsFile must refuse it without reading it.
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) 1 << 40), 0);
    const auto before = test::stateBytes (*plugin);
    EXPECT_FALSE (readSettingsFile (*plugin, file));
    EXPECT_EQ (test::stateBytes (*plugin), before);
}
