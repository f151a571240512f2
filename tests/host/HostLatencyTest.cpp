#include "MessageLoop.h"
#include "host/HostFixture.h"
#include "processor/Parameters.h"

using namespace tessaline;
using tessaline::test::HostedPlugin;

namespace
{
/** Runs the message loop until the host sees the expected latency (or the timeout passes):
    the change reaches the host through messages, which a loaded machine delivers late. */
int latencyOnceSettled (juce::AudioPluginInstance& plugin, int expected)
{
    test::runMessageLoopUntil ([&] { return plugin.getLatencySamples() == expected; });
    return plugin.getLatencySamples();
}
} // namespace

TEST (HostLatency, ReadsMinimumPhaseWithAutoUpsamplingAtEveryRate)
{
    struct Case
    {
        double rate;
        int latency; // 32 / factor, with the factor Auto picks
    };
    const Case cases[] = { { 44100.0, 4 }, { 48000.0, 4 }, { 50000.0, 8 }, { 96000.0, 8 }, { 100000.0, 16 }, { 192000.0, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto plugin = HostedPlugin::load (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (c.rate, 512);
        EXPECT_EQ (latencyOnceSettled (*plugin, c.latency), c.latency);
        plugin->releaseResources();
    }
}

TEST (HostLatency, FollowsAChangeOfProcessingModeAndUpsampling)
{
    auto plugin = HostedPlugin::load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_EQ (latencyOnceSettled (*plugin, 4), 4); // Minimum Phase, Auto picks x8 at 48 kHz

    struct Step
    {
        int hostIndex;
        int code;
        int codes;
        int latency;
    };
    const Step steps[] = {
        { hostProcessingMode, 3, 6, 8196 }, // Linear Phase Low, x8
        { hostUpsampling, 0, 5, 8192 },      // upsampling off
        { hostProcessingMode, 0, 6, 65536 }, // Linear Phase Best
        { hostProcessingMode, 5, 6, 0 },     // Minimum Phase
        { hostUpsampling, 1, 5, 16 },        // x2
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.hostIndex) + " = " + juce::String (s.code));
        plugin->getParameters()[s.hostIndex]->setValueNotifyingHost ((float) s.code / (float) (s.codes - 1));
        EXPECT_EQ (latencyOnceSettled (*plugin, s.latency), s.latency);
    }
    plugin->releaseResources();
}
