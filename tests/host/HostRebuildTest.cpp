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

/** Where the output first differs from: the input passing before the change, then silence
    from the change's block for silentBlocks blocks and the mute of max(block size, new latency),
    after which the input passes exactly, new latency late. Empty when it does not differ. */
std::string differenceFromMuteAfter (const HostSwitch& s, const std::vector<float>& input, const std::vector<float>& output, int silentBlocks)
{
    const int change = changeBlock * blockSize;
    for (int n = change - blockSize; n < change; ++n)
        if (output[(size_t) n] != input[(size_t) (n - s.latencyBefore)])
            return "before the change, sample " + std::to_string (n);

    const int mute = std::max (blockSize, s.latencyAfter);
    const int silentUntil = change + silentBlocks * blockSize + mute + s.latencyAfter;
    if (silentUntil + 1000 >= (int) output.size())
        return "the output is too short";
    for (int n = change; n < (int) output.size(); ++n)
    {
        const float expected = n < silentUntil ? 0.0f : input[(size_t) (n - s.latencyAfter)];
        if (output[(size_t) n] != expected)
            return "sample " + std::to_string (n - change) + " after the change: " + std::to_string (output[(size_t) n])
                   + ", expected " + std::to_string (expected);
    }
    return {};
}

void expectMuteAfter (const HostSwitch& s, const std::vector<float>& input, const std::vector<float>& output, int silentBlocks)
{
    const auto difference = differenceFromMuteAfter (s, input, output, silentBlocks);
    EXPECT_TRUE (difference.empty()) << difference;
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

TEST (HostRebuild, RealTimeAtMostTheChangesBlockIsSilentBeforeTheMute)
{
    // The plug-in's message thread rebuilds as soon as it is woken; the host waits after the
    // change's block until it sees the new latency. Whether that rebuild came before the change's
    // block was processed (its mute starts there) or after it (that one block was silent first)
    // is up to the threads; the output must be exactly one of the two.
    for (const auto& s : hostSwitches)
    {
        SCOPED_TRACE (s.name);
        const auto input = noiseFor (s);
        const auto output = render (s, false, true, input);
        ASSERT_EQ (output.size(), input.size());
        const auto rebuiltFirst = differenceFromMuteAfter (s, input, output, 0);
        const auto rebuiltAfter = differenceFromMuteAfter (s, input, output, 1);
        EXPECT_TRUE (rebuiltFirst.empty() || rebuiltAfter.empty())
            << "mute at the change's block: " << rebuiltFirst << "; one silent block first: " << rebuiltAfter;
    }
}
