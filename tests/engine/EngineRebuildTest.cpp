#include "AllocationGuard.h"
#include "engine/EngineRig.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
/** A change of the processing mode and/or the upsampling that the host automates. */
struct Switch
{
    const char* id;
    const char* name;
    double rate;
    int blockSize;
    int fromMode, fromUpsampling, toMode, toUpsampling;
};

const Switch switches[] = {
    { "AutoToOff", "44.1 kHz, blocks of 512: Minimum Phase, Auto (x8) to off", 44100.0, 512,
      modeMinimumPhase, upsamplingAuto, modeMinimumPhase, upsamplingOff },
    { "TwoToFourTimes", "48 kHz, blocks of 2048: Minimum Phase x2 to x4", 48000.0, 2048,
      modeMinimumPhase, upsampling2x, modeMinimumPhase, upsampling4x },
    { "OffToTwoTimesInSmallBlocks", "48 kHz, blocks of 64: Minimum Phase off to x2", 48000.0, 64,
      modeMinimumPhase, upsamplingOff, modeMinimumPhase, upsampling2x },
    { "MinimumPhaseToLow", "48 kHz, blocks of 512: Minimum Phase x2 into Linear Phase Low x2", 48000.0, 512,
      modeMinimumPhase, upsampling2x, modeLinearPhaseLow, upsampling2x },
    { "MediumToMinimumPhase", "48 kHz, blocks of 256: Linear Phase Medium to Minimum Phase", 48000.0, 256,
      modeLinearPhaseMedium, upsamplingOff, modeMinimumPhase, upsamplingOff },
    { "LowToMedium", "44.1 kHz, blocks of 512: Linear Phase Low to Linear Phase Medium", 44100.0, 512,
      modeLinearPhaseLow, upsamplingOff, modeLinearPhaseMedium, upsamplingOff },
};

void PrintTo (const Switch& s, std::ostream* os) { *os << s.name; }

constexpr int changeBlock = 3;
constexpr int samplesAfterTheMute = 3000;

/** The latency of a set-up, as a fresh engine reports it. */
int latencyOf (double rate, int mode, int upsampling, bool offline)
{
    EngineRig rig;
    rig.host.setNonRealtime (offline);
    rig.set (entryProcessingMode, (float) mode);
    rig.set (entryUpsampling, (float) upsampling);
    rig.prepare (rate);
    return rig.host.getLatencySamples();
}

/** What the audio thread does around a change; the message thread meanwhile runs its loop or
    (a host that never runs it) does not. */
enum class MessageLoop { notRun, run };

/** Runs work on a thread of its own, as the host's audio thread. */
void onAudioThread (const std::function<void()>& work, MessageLoop loop)
{
    std::atomic<bool> done { false };
    std::thread audio ([&] { work(); done = true; });
    while (loop == MessageLoop::run && ! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    audio.join();
}

/** Waits (on the audio thread) until a rebuild handed to the message thread has run. */
bool waitForTheMessageThreadsRebuild (Algo& engine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (engine.isRebuildPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const juce::ScopedLock waitForItsEnd (engine.getSetupLock());
    return ! engine.isRebuildPending();
}

struct Stereo
{
    std::vector<double> left, right;
};

/** Waits (on the audio thread) until the worker has made the waiting set-up's storage. */
bool waitForTheWorkersSetUp (Algo& engine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! engine.isSetupPrepared() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return engine.isSetupPrepared();
}

/** A render of input whose change arrives on the audio thread before block changeBlock. */
struct ChangeRender
{
    Stereo output;
    size_t allocations = 0; ///< on the audio thread
    bool rebuildArrived = true;
};

/** What the audio thread waits for, and after which block: nothing; the message thread's
    rebuild after the change's block; the worker's set-up after the block that asks for it. */
enum class Wait { nothing, messageThreadsRebuild, workersSetUp };

ChangeRender renderWithChange (const Switch& s, bool offline, MessageLoop loop, const Stereo& input, Wait wait, int waitAfterBlock = changeBlock)
{
    EngineRig rig;
    rig.host.setNonRealtime (offline);
    rig.set (entryProcessingMode, (float) s.fromMode);
    rig.set (entryUpsampling, (float) s.fromUpsampling);
    rig.prepare (s.rate, s.blockSize);
    rig.runOutMute();

    ChangeRender render;
    render.output = input;
    onAudioThread ([&]
    {
        const int blocks = (int) input.left.size() / s.blockSize;
        for (int b = 0; b < blocks; ++b)
        {
            const test::ScopedAllocationCounter counter;
            if (b == changeBlock)
            {
                // As a host applies automation: on the audio thread, before the block.
                if (s.toMode != s.fromMode)
                    rig.set (entryProcessingMode, (float) s.toMode);
                if (s.toUpsampling != s.fromUpsampling)
                    rig.set (entryUpsampling, (float) s.toUpsampling);
            }
            double* channels[] = { render.output.left.data() + b * s.blockSize, render.output.right.data() + b * s.blockSize };
            juce::AudioBuffer<double> buffer (channels, 2, s.blockSize);
            rig.engine().process (buffer, false);
            render.allocations += counter.count();

            if (b == waitAfterBlock && wait == Wait::messageThreadsRebuild)
                render.rebuildArrived = waitForTheMessageThreadsRebuild (rig.engine());
            if (b == waitAfterBlock && wait == Wait::workersSetUp)
                render.rebuildArrived = waitForTheWorkersSetUp (rig.engine());
        }
    }, loop);
    return render;
}

/** What a fresh engine in the switch's second set-up makes of the input from sample `from` on,
    with input and output muted for the first `mute` samples. */
Stereo freshStart (const Switch& s, bool offline, const Stereo& input, size_t from, int mute)
{
    EngineRig rig;
    rig.host.setNonRealtime (offline);
    rig.set (entryProcessingMode, (float) s.toMode);
    rig.set (entryUpsampling, (float) s.toUpsampling);
    rig.prepare (s.rate, s.blockSize);
    rig.prepare (s.rate, s.blockSize); // at the latency it now reports: no mute of its own

    Stereo in { { input.left.begin() + (long) from, input.left.end() }, { input.right.begin() + (long) from, input.right.end() } };
    std::fill (in.left.begin(), in.left.begin() + mute, 0.0);
    std::fill (in.right.begin(), in.right.begin() + mute, 0.0);
    auto out = rig.run (in.left, in.right, s.blockSize);
    std::fill (out.first.begin(), out.first.begin() + mute, 0.0);
    std::fill (out.second.begin(), out.second.begin() + mute, 0.0);
    return { out.first, out.second };
}

/** What a render of a switch must show: silentBlocks silent blocks from the change on, then a
    fresh start of the new set-up muted for max(block size, new latency) samples. */
struct Expectation
{
    bool offline;
    int silentBlocks, latency, mute;
    Stereo input; ///< long enough to show all of it
};

Expectation expectationFor (const Switch& s, bool offline, int silentBlocks)
{
    Expectation e { offline, silentBlocks, latencyOf (s.rate, s.toMode, s.toUpsampling, offline), 0, {} };
    e.mute = std::max (s.blockSize, e.latency);
    const int wanted = (changeBlock + silentBlocks) * s.blockSize + e.mute + e.latency + samplesAfterTheMute;
    const auto length = (size_t) ((wanted + s.blockSize - 1) / s.blockSize * s.blockSize);
    e.input = { test::noise (length, 11), test::noise (length, 12) };
    return e;
}

/** Where the render leaves what the expectation says (the first sample that differs), or
    nothing when it matches. */
std::optional<std::string> departureFrom (const Switch& s, const Expectation& e, const Stereo& output)
{
    const size_t change = (size_t) (changeBlock * s.blockSize);
    const size_t rebuilt = change + (size_t) (e.silentBlocks * s.blockSize);
    for (size_t n = change; n < rebuilt; ++n)
        if (output.left[n] != 0.0 || output.right[n] != 0.0)
            return "sample " + std::to_string (n - change) + " after the change is not silent";

    const auto expected = freshStart (s, e.offline, e.input, rebuilt, e.mute);
    for (size_t n = 0; n < expected.left.size(); ++n)
        if (output.left[rebuilt + n] != expected.left[n] || output.right[rebuilt + n] != expected.right[n])
            return "sample " + std::to_string (n) + " after the rebuild: " + std::to_string (output.left[rebuilt + n])
                   + " where a fresh start gives " + std::to_string (expected.left[n]);
    return std::nullopt;
}

void expectSilenceThenFreshStart (const Switch& s, const Expectation& e, const Stereo& output)
{
    const auto departure = departureFrom (s, e, output);
    EXPECT_FALSE (departure.has_value()) << e.silentBlocks << " silent blocks expected; " << departure.value_or ("");

    // The comparison is not one between silences: the input passes after the mute.
    const auto expected = freshStart (s, e.offline, e.input, (size_t) ((changeBlock + e.silentBlocks) * s.blockSize), e.mute);
    const auto passing = (size_t) (e.mute + e.latency + samplesAfterTheMute / 2);
    ASSERT_LT (passing, expected.left.size());
    ASSERT_NE (expected.left[passing], 0.0);
}

class EngineRebuild : public ::testing::TestWithParam<Switch>
{
};
} // namespace

TEST_P (EngineRebuild, OfflineAChangeInsideProcessingTakesEffectAtItsBlockAndEveryRenderIsTheSame)
{
    const auto& s = GetParam();
    const auto e = expectationFor (s, true, 0);

    // No message loop runs: offline nothing waits for one.
    const auto first = renderWithChange (s, true, MessageLoop::notRun, e.input, Wait::nothing);
    expectSilenceThenFreshStart (s, e, first.output);

    const auto second = renderWithChange (s, true, MessageLoop::run, e.input, Wait::nothing);
    ASSERT_TRUE (second.output.left == first.output.left && second.output.right == first.output.right);
}

TEST_P (EngineRebuild, RealTimeWithTheMessageThreadBlockedTheWorkersSetUpIsTakenOverWithoutAllocating)
{
    // The message thread never answers (it does not run the loop): once ten milliseconds of
    // audio have been silenced (whole blocks, at least one), the block operation asks the worker
    // for the new set-up's storage and the next block takes it over. The audio thread waits for
    // nothing and allocates nothing; here it pauses after the asking block until the worker is
    // done, so where the new set-up starts is exact.
    const auto& s = GetParam();
    const int wait = (int) (s.rate * Algo::rebuildWaitSeconds);
    const int silentBlocks = std::max (1, (wait + s.blockSize - 1) / s.blockSize);
    const auto e = expectationFor (s, false, silentBlocks);

    const auto render = renderWithChange (s, false, MessageLoop::notRun, e.input, Wait::workersSetUp, changeBlock + silentBlocks - 1);
    ASSERT_TRUE (render.rebuildArrived) << "the worker never made the set-up";
    expectSilenceThenFreshStart (s, e, render.output);
    EXPECT_EQ (render.allocations, 0u);
}

TEST_P (EngineRebuild, RealTimeTheMessageThreadRebuildsAtOnceAndTheAudioThreadAllocatesNothing)
{
    // The audio thread waits after the change's block until the message thread has rebuilt:
    // that block is the only one silent before the mute. Nothing on the audio thread
    // allocates, the change in the parameter listener included.
    const auto& s = GetParam();
    const auto e = expectationFor (s, false, 1);

    const auto render = renderWithChange (s, false, MessageLoop::run, e.input, Wait::messageThreadsRebuild);
    ASSERT_TRUE (render.rebuildArrived) << "the message thread never ran the rebuild";

    // The message thread is woken as the change arrives; where the audio thread is held up
    // between the change and its block (a loaded machine), the rebuild can come first and the
    // change's block is already the new set-up's first, muted. Those two outcomes, no other.
    auto rebuiltFirst = e;
    rebuiltFirst.silentBlocks = 0;
    if (departureFrom (s, rebuiltFirst, render.output).has_value())
        expectSilenceThenFreshStart (s, e, render.output);
    EXPECT_EQ (render.allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P (Switches, EngineRebuild, ::testing::ValuesIn (switches),
                          [] (const auto& info) { return std::string (info.param.id); });
