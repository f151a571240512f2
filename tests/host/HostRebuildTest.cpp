#include "host/HostFixture.h"
#include "processor/Parameters.h"

#include <random>

using namespace tessaline;
using tessaline::test::HostedPlugin;

namespace
{
/** A change of the processing mode or the upsampling that the host automates, with every
    band off (the plug-in's defaults: Minimum Phase, upsampling Auto). */
struct HostSwitch
{
    const char* name;
    double rate;
    int hostIndex, code, codes;
    int latencyBefore, latencyAfter;
};

const HostSwitch hostSwitches[] = {
    { "44.1 kHz: upsampling Auto (x8) to off", 44100.0, hostUpsampling, 0, 5, 4, 0 },
    { "48 kHz: Minimum Phase to Linear Phase Low (x8)", 48000.0, hostProcessingMode, 3, 6, 4, 8196 },
};

constexpr int blockSize = 512;
constexpr int changeBlock = 4;

/** Runs the message loop until the host sees the latency or ten seconds pass. */
bool hostSeesLatency (juce::AudioPluginInstance& plugin, int latency)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (plugin.getLatencySamples() != latency && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return plugin.getLatencySamples() == latency;
}

/** The bundle's output for noise whose change arrives with block changeBlock, processed as
    the host's audio thread does. With waitForTheLatency the host waits after that block
    until the plug-in has reported its new latency. */
std::vector<float> render (const HostSwitch& s, bool offline, bool waitForTheLatency, const std::vector<float>& input)
{
    auto plugin = HostedPlugin::load (s.rate, blockSize);
    if (plugin == nullptr)
        return {};
    plugin->setNonRealtime (offline);
    plugin->prepareToPlay (s.rate, blockSize);

    auto output = input;
    juce::MidiBuffer midi;
    std::vector<float> right (blockSize);
    for (int b = 0; b * blockSize < (int) input.size(); ++b)
    {
        if (b == changeBlock)
            plugin->getParameters()[s.hostIndex]->setValueNotifyingHost ((float) s.code / (float) (s.codes - 1));

        std::copy_n (output.data() + b * blockSize, blockSize, right.data());
        float* channels[] = { output.data() + b * blockSize, right.data() };
        juce::AudioBuffer<float> buffer (channels, 2, blockSize);
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (right, std::vector<float> (output.data() + b * blockSize, output.data() + (b + 1) * blockSize));

        if (b == changeBlock && waitForTheLatency)
            EXPECT_TRUE (hostSeesLatency (*plugin, s.latencyAfter)) << "the plug-in never rebuilt";
    }
    plugin->releaseResources();
    return output;
}

/** Silence from the change's block for silentBlocks blocks and then the mute of
    max(block size, new latency), after which the input passes exactly, new latency late. */
void expectMuteAfter (const HostSwitch& s, const std::vector<float>& input, const std::vector<float>& output, int silentBlocks)
{
    const int change = changeBlock * blockSize;
    for (int n = change - blockSize; n < change; ++n)
        ASSERT_EQ (output[(size_t) n], input[(size_t) (n - s.latencyBefore)]) << "before the change, sample " << n;

    const int mute = std::max (blockSize, s.latencyAfter);
    const int silentUntil = change + silentBlocks * blockSize + mute + s.latencyAfter;
    ASSERT_LT (silentUntil + 1000, (int) output.size());
    for (int n = change; n < (int) output.size(); ++n)
        ASSERT_EQ (output[(size_t) n], n < silentUntil ? 0.0f : input[(size_t) (n - s.latencyAfter)])
            << "sample " << n - change << " after the change";
}

std::vector<float> noiseFor (const HostSwitch& s)
{
    const int length = (changeBlock + 2) * blockSize + 2 * std::max (blockSize, s.latencyAfter) + 4 * blockSize;
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) (length / blockSize * blockSize));
    for (auto& x : v)
        x = dist (gen);
    return v;
}
} // namespace

TEST (HostRebuild, OfflineAChangeInsideProcessingMutesAtItsBlockExactlyAndEveryRenderIsTheSame)
{
    for (const auto& s : hostSwitches)
    {
        SCOPED_TRACE (s.name);
        const auto input = noiseFor (s);
        const auto first = render (s, true, false, input);
        ASSERT_EQ (first.size(), input.size());
        expectMuteAfter (s, input, first, 0);
        EXPECT_TRUE (render (s, true, false, input) == first) << "a second render differs";
    }
}

TEST (HostRebuild, RealTimeTheChangesBlockIsTheOnlySilenceBeforeTheMute)
{
    // The plug-in's message thread rebuilds at once: the host's wait ends with the new
    // latency, and only the block that brought the change was silent before the mute.
    for (const auto& s : hostSwitches)
    {
        SCOPED_TRACE (s.name);
        const auto input = noiseFor (s);
        const auto output = render (s, false, true, input);
        ASSERT_EQ (output.size(), input.size());
        expectMuteAfter (s, input, output, 1);
    }
}
