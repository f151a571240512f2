#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"
#include "HostileInputs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace tessaline;
using tessaline::test::ScopedTemporaryHome;

namespace
{
std::unique_ptr<juce::XmlElement> readFile (const juce::File& f) { return juce::parseXML (f); }

juce::String storedValue (const juce::File& f, const juce::String& key)
{
    if (auto xml = readFile (f))
        for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            if (v->getStringAttribute ("name") == key)
                return v->getStringAttribute ("val");
    return "<missing>";
}

void writeSettings (const juce::File& f, std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::XmlElement root ("PROPERTIES");
    for (auto& [k, v] : values)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", k);
        e->setAttribute ("val", v);
    }
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (f));
}

class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override { GlobalSettings::deleteInstance(); }
    void TearDown() override { GlobalSettings::deleteInstance(); }
    ScopedTemporaryHome home;
};
} // namespace

TEST_F (SettingsStore, NewFileHoldsTheSixDefaults)
{
    auto store = GlobalSettings::getInstance();
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->getFile(), home.settingsFile());
    store.reset();
    GlobalSettings::deleteInstance();

    const auto f = home.settingsFile();
    ASSERT_TRUE (f.existsAsFile());
    EXPECT_EQ (storedValue (f, "P3V5hnjusfk"), "642");
    EXPECT_EQ (storedValue (f, "6fZYtCuDLru"), "370");
    EXPECT_EQ (storedValue (f, "UBddVJeyb23"), "5");
    EXPECT_EQ (storedValue (f, "eVVgfyYDBW8"), "4");
    EXPECT_EQ (storedValue (f, "JcCFuhijtOO"), "0");
    EXPECT_EQ (storedValue (f, "MnFW8ou3zAi"), "1");
}

TEST_F (SettingsStore, EditorSizeIsLimitedAndWrittenBack)
{
    struct Case { const char* width; const char* height; int w, h; };
    const Case cases[] = { { "5000", "100", 1024, 345 }, { "abc", "400x", 600, 400 }, { "800", "590", 800, 590 } };
    for (const auto& c : cases)
    {
        writeSettings (home.settingsFile(), { { "P3V5hnjusfk", c.width }, { "6fZYtCuDLru", c.height } });
        GlobalSettings::deleteInstance();
        {
            JucePlugin plugin;
            EXPECT_EQ (plugin.editorWidth, c.w);
            EXPECT_EQ (plugin.editorHeight, c.h);
        }
        EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), juce::String (c.w));
        EXPECT_EQ (storedValue (home.settingsFile(), "6fZYtCuDLru"), juce::String (c.h));
    }
}

TEST_F (SettingsStore, GarbageFileReadsAsDefaultsWithoutCrashing)
{
    home.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (home.settingsFile().replaceWithText ("\x01\x02 not xml <<<"));
    JucePlugin plugin;
    EXPECT_EQ (plugin.editorWidth, 642);
    EXPECT_EQ (plugin.editorHeight, 370);
    EXPECT_EQ (plugin.plainValue (entryProcessingMode), 5.0f);
    EXPECT_EQ (plugin.plainValue (entryUpsampling), 4.0f);
}

TEST_F (SettingsStore, MigratesTheFormerLocationAndDeletesItsFolderAfterwards)
{
    const auto former = home.folder.getChildFile (".config/Quorvel_Tessaline/Quorvel_Tessaline.settings");
    writeSettings (former, { { "P3V5hnjusfk", "777" }, { "JcCFuhijtOO", "1" } });
    former.getSiblingFile ("other.txt").replaceWithText ("x");

    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "777");
    EXPECT_EQ (store->getValue ("6fZYtCuDLru", "370"), "370"); // missing key: no defaults written
    EXPECT_TRUE (GlobalSettings::analyzerEnabled());
    EXPECT_TRUE (home.settingsFile().existsAsFile());
    EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), "777");
    EXPECT_EQ (storedValue (home.settingsFile(), "6fZYtCuDLru"), "<missing>");
    EXPECT_FALSE (former.getParentDirectory().exists());
}

TEST_F (SettingsStore, CurrentFileWinsAndTheFormerStays)
{
    const auto former = home.folder.getChildFile (".config/Quorvel_Tessaline/Quorvel_Tessaline.settings");
    writeSettings (former, { { "P3V5hnjusfk", "777" } });
    writeSettings (home.settingsFile(), { { "P3V5hnjusfk", "900" } });

    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "900");
    EXPECT_TRUE (former.existsAsFile());
}

TEST_F (SettingsStore, FormerFolderStaysWhenTheNewFileCannotBeWritten)
{
    const auto former = home.folder.getChildFile (".config/Quorvel_Tessaline/Quorvel_Tessaline.settings");
    writeSettings (former, { { "P3V5hnjusfk", "777" } });
    // A plain file where the new folder should go makes the write fail.
    home.folder.getChildFile (".config/Tessaline").replaceWithText ("in the way");

    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "777");
    EXPECT_TRUE (former.existsAsFile());
}

TEST_F (SettingsStore, SecondInstanceReadsTheFirstInstancesEditorSize)
{
    auto first = std::make_unique<JucePlugin>();
    JucePlugin second;
    first->editorWidth = 900;
    first->editorHeight = 500;
    first.reset(); // writes and drops the shared store

    EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), "900");
    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "900");
    EXPECT_EQ (store->getValue ("6fZYtCuDLru", "370"), "500");
}

TEST_F (SettingsStore, AHeldStoreSurvivesAnotherInstancesDestruction)
{
    auto held = GlobalSettings::getInstance();
    {
        JucePlugin plugin;
    }
    // The destruction dropped the shared store, but this user still holds a valid one.
    held->setValue ("MnFW8ou3zAi", "0");
    EXPECT_EQ (held->getValue ("MnFW8ou3zAi", "1"), "0");
    held.reset(); // the last user's release writes its change
    EXPECT_EQ (storedValue (home.settingsFile(), "MnFW8ou3zAi"), "0");
}

TEST_F (SettingsStore, ConcurrentReadersAndInstanceChurn)
{
    std::atomic<bool> stop { false };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&stop] {
            while (! stop.load())
            {
                if (auto s = GlobalSettings::getInstance())
                    (void) s->getValue ("P3V5hnjusfk", "642");
                (void) GlobalSettings::analyzerEnabled();
            }
        });

    for (int i = 0; i < 20; ++i)
    {
        JucePlugin a, b;
        a.editorWidth = 600 + i;
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), "619"); // a is destroyed last
}

//==============================================================================
// Settings files that must never reach the framework's parser. The suite's name starts with
// "Hostile": CTest runs it with a short timeout, so a hang fails it.
namespace
{
class HostileUserSettings : public SettingsStore
{
protected:
    juce::File refusedFile() const { return home.settingsFile().getSiblingFile ("Tessaline.settings.refused"); }

    void write (const juce::File& f, const std::string& text)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithData (text.data(), text.size()));
    }
};
} // namespace

TEST_F (HostileUserSettings, ARefusedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    for (const auto& [name, text] : test::hostileSettingsFiles())
    {
        SCOPED_TRACE (name);
        write (home.settingsFile(), text);
        GlobalSettings::deleteInstance();
        {
            // As with a file that does not parse: every key reads as its default, and neither
            // defaults nor a former file are written.
            auto store = GlobalSettings::getInstance();
            ASSERT_NE (store, nullptr);
            EXPECT_EQ (store->getValue (SettingsKeys::processingMode, "5"), "5");
            EXPECT_FALSE (home.settingsFile().existsAsFile());
            juce::MemoryBlock refused;
            EXPECT_TRUE (refusedFile().loadFileAsData (refused));
            EXPECT_EQ (refused, juce::MemoryBlock (text.data(), text.size()));
        }
        {
            JucePlugin plugin;
            EXPECT_EQ (plugin.plainValue (entryProcessingMode), 5.0f);
            plugin.editorWidth = 700;
        }
        // The next save writes the keys set since then, and only those.
        EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), "700");
        EXPECT_EQ (storedValue (home.settingsFile(), "UBddVJeyb23"), "<missing>");
        GlobalSettings::deleteInstance();
        home.settingsFile().deleteFile();
        refusedFile().deleteFile();
    }
}

TEST_F (HostileUserSettings, APipeOrADeviceIsRefusedUnopened)
{
    home.settingsFile().getParentDirectory().createDirectory();
    for (const bool pipe : { true, false })
    {
        SCOPED_TRACE (pipe ? "pipe" : "device");
        if (pipe)
            ASSERT_EQ (mkfifo (home.settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (home.settingsFile(), true));
        GlobalSettings::deleteInstance();

        auto store = GlobalSettings::getInstance();
        EXPECT_EQ (store->getValue (SettingsKeys::processingMode, "5"), "5");
        EXPECT_TRUE (refusedFile().exists() || refusedFile().isSymbolicLink());
        store.reset();
        GlobalSettings::deleteInstance();
        refusedFile().deleteFile();
        home.settingsFile().deleteFile();
    }
}

TEST_F (HostileUserSettings, ARefusedFormerFileCountsAsFoundAndGivesNothing)
{
    const auto former = home.folder.getChildFile (".config/Quorvel_Tessaline/Quorvel_Tessaline.settings");
    write (former, "<PROPERTIES><VALUE name=\"P3V5hnjusfk\" val=\"777\"/>" + test::repeated ("<a>", 50000));

    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "642");
    EXPECT_TRUE (home.settingsFile().existsAsFile());
    EXPECT_EQ (storedValue (home.settingsFile(), "P3V5hnjusfk"), "<missing>");
    EXPECT_FALSE (former.getParentDirectory().exists());
}

TEST_F (HostileUserSettings, AFileWithinTheBoundsIsReadAsBefore)
{
    // Comments, references and a byte order mark are fine; so is a file just under the size bound.
    write (home.settingsFile(), "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- edited -->\n<PROPERTIES>\n"
                                "  <VALUE name=\"P3V5hnjusfk\" val=\"&#55;00\"/>\n</PROPERTIES>\n<!--"
                                + std::string (GlobalSettings::maxFileBytes - 150, ' ') + "-->");
    ASSERT_LE (home.settingsFile().getSize(), (juce::int64) GlobalSettings::maxFileBytes);
    auto store = GlobalSettings::getInstance();
    EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "700");
    EXPECT_FALSE (refusedFile().exists());
}

TEST_F (HostileUserSettings, RefusedFilesAreAllKeptUpToTheBoundTheOldestGoingFirst)
{
    // Seven bad files in a row: the newest is "<name>.refused", the ones before it ".refused.1"
    // to ".refused.4"; the two oldest are gone.
    const auto refusedName = [this] (int age)
    {
        return home.settingsFile().getSiblingFile ("Tessaline.settings.refused" + (age == 0 ? juce::String() : "." + juce::String (age)));
    };
    for (int round = 0; round < 7; ++round)
    {
        write (home.settingsFile(), "<PROPERTIES>bad file " + std::to_string (round));
        GlobalSettings::deleteInstance();
        ASSERT_NE (GlobalSettings::getInstance(), nullptr);
        GlobalSettings::deleteInstance();
        home.settingsFile().deleteFile(); // the empty store wrote nothing set since
    }
    for (int age = 0; age < 5; ++age)
        EXPECT_EQ (refusedName (age).loadFileAsString(), "<PROPERTIES>bad file " + juce::String (6 - age)) << "age " << age;
    EXPECT_FALSE (refusedName (5).exists());
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 5);
}

TEST_F (HostileUserSettings, ValidFilesAreReadWhateverTheirTextLooksLike)
{
    // A character across byte 8192 (where the framework's property file first cut its read),
    // and values that look like XML, which are text: read as they stand and written back so.
    const std::string value = "<a b='&#x";
    write (home.settingsFile(), "<PROPERTIES a=\"" + std::string (8191 - 15, 'x') + "\xc3\xa9\">"
                                "<VALUE name=\"P3V5hnjusfk\" val=\"700\"/><VALUE name=\"other\" val=\"&lt;a b='&amp;#x\"/></PROPERTIES>");
    ASSERT_EQ (std::string (home.settingsFile().loadFileAsString().toRawUTF8() + 8191, 2), "\xc3\xa9");
    {
        auto store = GlobalSettings::getInstance();
        EXPECT_EQ (store->getValue ("P3V5hnjusfk", "642"), "700");
        EXPECT_EQ (store->getValue ("other", ""), juce::String (value));
        store->setValue ("MnFW8ou3zAi", "0");
    }
    GlobalSettings::deleteInstance();
    EXPECT_FALSE (refusedFile().exists());
    EXPECT_EQ (storedValue (home.settingsFile(), "other"), juce::String (value));
    EXPECT_EQ (storedValue (home.settingsFile(), "MnFW8ou3zAi"), "0");
    EXPECT_EQ (GlobalSettings::getInstance()->getValue ("other", ""), juce::String (value));
}
