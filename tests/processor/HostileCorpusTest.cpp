// Replays every input in fuzz/corpus (those that once crashed, hung or gave a wrong value, and
// the fuzzer's seeds) as a host state chunk, a settings file and a user settings file, against
// the independent facts of fuzz/InputOracle.h. The suite's name starts with "Hostile": CTest
// runs it with a short timeout, so a hang fails it.
#include "fuzz/InputOracle.h"
#include "processor/SettingsFiles.h"
#include "processor/StateTestHelpers.h"

using namespace tessaline;
using test::FreshProcessor;
using test::ValueSnapshot;

namespace
{
juce::Array<juce::File> corpusFiles()
{
    auto files = juce::File (TESSALINE_FUZZ_CORPUS).findChildFiles (juce::File::findFiles, true, "*");
    files.sort();
    return files;
}

bool inRange (const JucePlugin& plugin)
{
    for (int i = 0; i < numParameters; ++i)
    {
        const float v = plugin.getParameters()[i]->getValue();
        if (! (v >= 0.0f && v <= 1.0f) || ! std::isfinite (plugin.setASnapshot[(size_t) i]) || ! std::isfinite (plugin.setBSnapshot[(size_t) i]))
            return false;
    }
    return true;
}
} // namespace

TEST (HostileCorpus, EveryInputIsRefusedOrAppliedWithinRange)
{
    const auto files = corpusFiles();
    ASSERT_GE (files.size(), 20) << TESSALINE_FUZZ_CORPUS;

    juce::Random random (41);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const bool noState = oracle::surelyNoState (bytes.getData(), bytes.getSize());

        for (const bool asSettingsFile : { false, true })
        {
            FreshProcessor plugin;
            test::randomise (*plugin, random);
            const ValueSnapshot before (*plugin);

            if (asSettingsFile)
                readSettingsFile (*plugin, file);
            else
                plugin->setStateInformation (bytes.getData(), (int) bytes.getSize());

            if (noState)
                EXPECT_TRUE (ValueSnapshot (*plugin) == before) << (asSettingsFile ? "settings file" : "host chunk");
            EXPECT_TRUE (inRange (*plugin));
        }
    }
}

TEST (HostileCorpus, EveryInputAsTheUserSettingsFile)
{
    for (const auto& file : corpusFiles())
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        test::ScopedTemporaryHome home;
        home.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (file.copyFileTo (home.settingsFile()));
        GlobalSettings::deleteInstance();
        {
            auto store = GlobalSettings::getInstance();
            ASSERT_NE (store, nullptr);
            if (oracle::surelyUnusableSettingsFile (bytes.getData(), bytes.getSize()))
                EXPECT_EQ (store->getValue (SettingsKeys::processingMode, "default"), "default");
        }
        {
            // Construction reads the store; destruction writes it, parsing every value again.
            JucePlugin plugin;
            EXPECT_TRUE (inRange (plugin));
        }
        GlobalSettings::deleteInstance();
    }
}
