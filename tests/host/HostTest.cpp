/*
 * Tests the built plug-in as a host sees it, through HostedPlugin and the opened module's factory.
 * They check the reported description, the factory's class entries, the parameter list with its
 * defaults, the accepted bus layouts, and the audio produced in single and double precision. Each
 * test loads its own instance, so no state carries over between them.
 */
#include "host/HostFixture.h"
#include "processor/Parameters.h"

using namespace tessaline;
using tessaline::test::HostedPlugin;

TEST (Host, SeesTheIdentity)
{
    const auto d = HostedPlugin::describe();
    EXPECT_EQ (d.name, "Quorvel Tessaline");
    EXPECT_EQ (d.manufacturerName, "Quorvel");
    EXPECT_EQ (d.category, "Fx|EQ|Pitch Shift");
    EXPECT_EQ (d.version, "1.2");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Host, FactoryGivesTheVst2CompatibleClassIdentifiers)
{
    // OpenedModule opens the bundle and gives its factory; classId looks up a class identifier by
    // its category name.
    test::OpenedModule module;
    auto* factory = module.factory;
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quorvel");
    EXPECT_EQ (info.flags, 16);

    // Both classes must carry the same plug-in name, so the loop checks every entry the factory
    // reports.
    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo ci {};
        ASSERT_EQ (factory->getClassInfo (i, &ci), Steinberg::kResultOk);
        EXPECT_STREQ (ci.name, "Quorvel Tessaline");
        EXPECT_EQ (ci.cardinality, 0x7FFFFFFF);
    }
    EXPECT_EQ (module.classId ("Audio Module Class"), "VSTQTSLquorvel t");
    EXPECT_EQ (module.classId ("Component Controller Class"), "VSEQTSLquorvel t");
}

TEST (Host, SeesFiftySevenParametersAndTheBypass)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    // The one extra parameter is the framework's bypass, appended after the plug-in's own
    // parameters; the checks after the loop confirm it.
    ASSERT_EQ (params.size(), numParameters + 1);

    const auto& specs = parameterInfoTable();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& s = specs[(size_t) i];
        auto* p = params[i];
        SCOPED_TRACE (s.id);
        EXPECT_EQ (p->getName (100), juce::String (s.name));
        // The ID is checked only when the wrapper exposes one, and it must equal the parameter's
        // index as text.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            EXPECT_EQ (withId->getParameterID(), juce::String (i));

        // The expected normalised default goes through the same mapping helper as the parameter's
        // range. For none it is a plain ratio: minimum 0, maximum 4 and default 1 give 0.25.
        float expectedDefault = 0.0f;
        switch (s.mapping)
        {
            case RangeMapping::symmetric:    expectedDefault = symmetricTo0To1 (s.minimum, s.maximum, s.defaultValue); break;
            case RangeMapping::logFrequency: expectedDefault = logFrequencyTo0To1 (s.minimum, s.maximum, s.defaultValue); break;
            case RangeMapping::linear:       expectedDefault = linearTo0To1 (s.minimum, s.maximum, s.defaultValue); break;
            case RangeMapping::none:         expectedDefault = (s.defaultValue - s.minimum) / (s.maximum - s.minimum); break;
        }
        EXPECT_NEAR (p->getDefaultValue(), expectedDefault, 1e-6f);
        // A freshly loaded instance must also hold its default as its current value.
        EXPECT_NEAR (p->getValue(), expectedDefault, 1e-6f);
    }

    EXPECT_EQ (params[15]->getName (100), "Freq C7");
    EXPECT_EQ (params[numParameters]->getName (100), "Bypass");
    EXPECT_EQ (params[numParameters], plugin->getBypassParameter());
    EXPECT_EQ (plugin->getNumPrograms(), 0);
}

TEST (Host, AcceptsOnlyStereoInAndOut)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    auto mono = plugin->getBusesLayout();
    mono.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // Refusing the mono layout proves the plug-in accepts only stereo.
    EXPECT_FALSE (plugin->setBusesLayout (mono));
}

namespace
{
// Feeds 200 blocks of 512 samples and checks only the last block, so any start-up ramp has
// settled. The output must equal the input delayed by the reported latency. With a latency of 100,
// sample 0 of block 199 must equal input sample 199 × 512 − 100 = 101788.
template <typename Sample>
void expectDelayedCopy (juce::AudioPluginInstance& plugin)
{
    constexpr int block = 512;
    constexpr int blocks = 200;
    const int latency = plugin.getLatencySamples();

    juce::AudioBuffer<Sample> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<Sample> history;
    // Offsetting the phase by the channel number makes the two channels differ, so swapped
    // channels would fail the check.
    auto input = [] (int ch, long n) { return (Sample) (0.5 * std::sin (0.01 * (double) n + ch)); };

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, input (ch, (long) b * block + i));
        plugin.processBlock (buffer, midi);

        if (b == blocks - 1)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const long n = (long) b * block + i - latency;
                    ASSERT_NEAR ((double) buffer.getSample (ch, i), (double) input (ch, n), 1e-6) << "channel " << ch << " sample " << i;
                }
    }
}
} // namespace

TEST (Host, ProcessesThirtyTwoAndSixtyFourBitBlocks)
{
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "64 bit" : "32 bit");
        // A fresh instance for each precision lets the precision be set before prepareToPlay, as
        // JUCE expects.
        auto plugin = HostedPlugin::load();
        ASSERT_NE (plugin, nullptr);
        EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
        plugin->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                        : juce::AudioProcessor::singlePrecision);
        plugin->prepareToPlay (48000.0, 512);
        if (doublePrecision)
            expectDelayedCopy<double> (*plugin);
        else
            expectDelayedCopy<float> (*plugin);
        plugin->releaseResources();
    }
}
