// Hostile component states and user settings files through the built bundle in a host. The
// suite's name starts with "Hostile": CTest runs it with a short timeout, so a hang fails it.
#include "HostileInputs.h"
#include "host/HostFixture.h"

#include <chrono>

using namespace tessaline;
using test::HostedPlugin;

namespace
{
constexpr size_t bankHeaderBytes = 176;
constexpr size_t chunkSizeOffset = 172;
constexpr int hostBypassIndex = numParameters; // the framework's parameter after the plug-in's

/** A hosted instance whose settled state is the reference every refused input must leave. */
class HostileHostState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        target = HostedPlugin::load();
        ASSERT_NE (target, nullptr);
        targetBytes = test::hostState (*target);
        reset();
        targetBytes = test::hostState (*target);
        targetComponent = test::componentState (targetBytes);
        targetValues = test::parameterValues (*target);
        ASSERT_GT (targetComponent.getSize(), bankHeaderBytes);
    }

    void reset() { target->setStateInformation (targetBytes.getData(), (int) targetBytes.getSize()); }

    /** A component state as the client writes it, around the given chunk and private data. */
    juce::MemoryBlock component (const juce::MemoryBlock& chunk, const juce::MemoryBlock& privateData) const
    {
        juce::MemoryOutputStream out;
        out.write (targetComponent.getData(), bankHeaderBytes);
        out << chunk;
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) privateData.getSize());
        out << "JUCEPrivateData";
        auto block = out.getMemoryBlock();
        const auto chunkBytes = (uint32_t) (block.getSize() - bankHeaderBytes);
        for (int i = 0; i < 4; ++i)
            static_cast<uint8_t*> (block.getData())[chunkSizeOffset + (size_t) i] = (uint8_t) (chunkBytes >> (8 * (3 - i)));
        return block;
    }

    /** Loads a component state into the target through the host's state; returns the seconds. */
    double load (const juce::MemoryBlock& componentState)
    {
        const auto state = test::withComponentState (targetBytes, componentState);
        const auto start = std::chrono::steady_clock::now();
        target->setStateInformation (state.getData(), (int) state.getSize());
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void expectUnchanged()
    {
        EXPECT_EQ (test::parameterValues (*target), targetValues);
        EXPECT_EQ (test::componentState (test::hostState (*target)), targetComponent);
    }

    void report (const std::string& what, double seconds)
    {
        if (seconds > slowest)
        {
            slowest = seconds;
            slowestName = what;
        }
    }

    void TearDown() override
    {
        if (! slowestName.empty())
            std::cout << "[ slowest  ] " << slowestName << ": " << slowest * 1000.0 << " ms\n";
    }

    std::unique_ptr<juce::AudioPluginInstance> target;
    juce::MemoryBlock targetBytes, targetComponent;
    std::vector<float> targetValues;
    double slowest = 0.0;
    std::string slowestName;
};
} // namespace

TEST_F (HostileHostState, HostileChunksChangeNothingOrOnlyWhatTheyName)
{
    for (const auto& c : test::hostileChunks())
    {
        if (c.large)
            continue;
        SCOPED_TRACE (c.name);
        report (c.name, load (component (c.make(), test::clientPrivateData (false))));

        if (c.refused)
        {
            expectUnchanged();
            continue;
        }
        const auto values = test::parameterValues (*target);
        for (const auto& [index, value] : c.expected)
            EXPECT_NEAR (values[(size_t) index], value.value_or (targetValues[(size_t) index]), 1e-6f) << "parameter " << index;
        reset();
    }
}

TEST_F (HostileHostState, HostilePrivateDataIsRefusedWhole)
{
    // The plug-in's part is a valid state that would change a value.
    const auto chunk = test::stateWith (" fxGain0=\"6.0\"/>");
    for (const auto& t : test::hostileTrailers())
    {
        SCOPED_TRACE (t.name);
        report (t.name, load (component (chunk, t.make())));
        expectUnchanged();
    }
}

TEST_F (HostileHostState, TheBypassInThePrivateDataFollowsOnlyAStateThePluginTakes)
{
    ASSERT_EQ (targetValues[(size_t) hostBypassIndex], 0.0f);

    load (component (test::binaryState (test::nestedState (20, false)), test::clientPrivateData (true)));
    expectUnchanged();

    load (component (test::stateWith (" fxGain0=\"6.0\"/>"), test::clientPrivateData (true)));
    const auto values = test::parameterValues (*target);
    EXPECT_EQ (values[(size_t) hostBypassIndex], 1.0f);
    EXPECT_NEAR (values[(size_t) hostFirstGain], 24.0f / 36.0f, 1e-6f);
}

TEST_F (HostileHostState, MutatedComponentStatesLeaveEveryValueInRange)
{
    // Random edits anywhere in a component state (header, chunk, private data, sizes): bytes
    // replaced by others or by stray UTF-8 lead and continuation bytes, cuts, repeated spans.
    const auto valid = component (test::stateWith (" fxGain0=\"6.0\" fxType1=\"4\"/>"), test::clientPrivateData (true));
    juce::Random random (97);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        std::string bytes (static_cast<const char*> (valid.getData()), valid.getSize());
        for (int edits = 1 + random.nextInt (4); --edits >= 0;)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            switch (random.nextInt (4))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;
                case 1: bytes[at] = (char) (0x80 + random.nextInt (128)); break;
                case 2: bytes.resize (at); break;
                case 3: bytes.insert (at, bytes.substr (at, (size_t) random.nextInt (64))); break;
            }
            if (bytes.empty())
                bytes = "x";
        }

        report ("mutated component state", load ({ bytes.data(), bytes.size() }));
        for (auto v : test::parameterValues (*target))
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
        reset();
    }
}

TEST_F (HostileHostState, APresetListThatRepeatsItsComponentEntryIsReadOnce)
{
    // A preset file's chunk list names the component state once; this one names it 300,000
    // times. The component state is valid and sets band C1's gain.
    const auto entry = component (test::stateWith (" fxGain0=\"6.0\"/>"), test::clientPrivateData (false));
    constexpr int entries = 300000;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write ("00000000000000000000000000000000", 32);
    out.writeInt64 ((juce::int64) (48 + entry.getSize()));
    out << entry;
    out.write ("List", 4);
    out.writeInt (entries);
    for (int i = 0; i < entries; ++i)
    {
        out.write ("Comp", 4);
        out.writeInt64 (48);
        out.writeInt64 ((juce::int64) entry.getSize());
    }

    report ("preset list", load (out.getMemoryBlock()));
    EXPECT_NEAR (test::parameterValues (*target)[(size_t) hostFirstGain], 24.0f / 36.0f, 1e-6f);
}

TEST_F (HostileHostState, AHostileUserSettingsFileLeavesTheDefaults)
{

    for (const auto& [name, text] : test::hostileSettingsFiles())
    {
        SCOPED_TRACE (name);
        test::ScopedTemporaryHome home;
        home.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (home.settingsFile().replaceWithData (text.data(), text.size()));
        {
            // Only the processing mode is read at construction: its default is 5 (1.0).
            auto plugin = HostedPlugin::load();
            ASSERT_NE (plugin, nullptr);
            EXPECT_EQ (plugin->getParameters()[hostProcessingMode]->getDefaultValue(), 1.0f);
            EXPECT_EQ (plugin->getParameters()[hostUpsampling]->getDefaultValue(), 1.0f);
        }
        juce::MemoryBlock refused;
        EXPECT_TRUE (home.settingsFile().getSiblingFile ("Tessaline.settings.refused").loadFileAsData (refused));
        EXPECT_EQ (refused, juce::MemoryBlock (text.data(), text.size()));
    }
}
