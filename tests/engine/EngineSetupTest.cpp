/*
 * Checks how the engine sets itself up from the processing-mode and upsampling parameters: the
 * latency it reports to the host, the upsampling factor and fade length it picks for each sample
 * rate, the mute that follows a latency change, and the thread a rebuild runs on. Each test builds
 * a fresh EngineRig, sets parameters before or after prepare, and feeds it blocks; tables of
 * expected values drive the loops. The threaded tests show that a change arriving on the audio
 * thread or a foreign thread only marks a rebuild pending, and that handlePendingRebuild or the
 * message loop completes it.
 */
#include "MessageLoop.h"
#include "engine/EngineRig.h"

#include <thread>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
// Latency in host samples by processing mode (Best, Good, Medium, Low, Auto in realtime,
// Minimum Phase) and effective factor (1, 2, 4, 8).
constexpr int latencyTable[6][4] = {
    { 65536, 65552, 65544, 65540 },
    { 32768, 32784, 32776, 32772 },
    { 16384, 16400, 16392, 16388 },
    { 8192, 8208, 8200, 8196 },
    { 8192, 8208, 8200, 8196 },
    { 0, 16, 8, 4 },
};

// Maps a factor to its latencyTable column: 1 gives 0, 2 gives 1, 4 gives 2, and anything else, 8
// included, gives 3. For example Low at x4 reads row 3, column 2, which is 8192 + 8 = 8200, the
// value the last test expects.
int column (int factor) { return factor == 1 ? 0 : factor == 2 ? 1 : factor == 4 ? 2 : 3; }

// Per sample rate, the factor that upsampling Auto must resolve to and the fade length the engine
// must choose; in this table each fade length is the rate divided by 100 (441 at 44100 Hz).
struct RateCase
{
    double rate;
    // Auto gives x8 up to 48 kHz, x4 at 50 and 96 kHz, and x2 at 100 and 192 kHz.
    int autoFactor;
    int fadeLength;
};

const RateCase rateCases[] = {
    { 44100.0, 8, 441 },
    { 48000.0, 8, 480 },
    { 50000.0, 4, 500 },
    { 96000.0, 4, 960 },
    { 100000.0, 2, 1000 },
    { 192000.0, 2, 1920 },
};
} // namespace

// Covers every rate, all six mode values and all five upsampling codes, each on a fresh rig so
// that no earlier preparation carries over. The parameters are set before prepare, so the first
// prepared set-up is the one under test.
TEST (EngineSetup, ReportsTheLatencyTableAtEveryRateModeAndFactor)
{
    for (const auto& rc : rateCases)
        for (int mode = 0; mode <= 5; ++mode)
            for (int upsampling = 0; upsampling <= 4; ++upsampling)
            {
                SCOPED_TRACE (juce::String (rc.rate) + " Hz, mode " + juce::String (mode) + ", upsampling " + juce::String (upsampling));
                EngineRig rig;
                rig.set (entryProcessingMode, (float) mode);
                rig.set (entryUpsampling, (float) upsampling);
                rig.prepare (rc.rate);

                // Codes 0 to 3 give 1 << code, that is 1, 2, 4 or 8; code 4 takes the rate's Auto
                // factor, for example 8 at 48 kHz.
                const int factor = upsampling == 4 ? rc.autoFactor : 1 << upsampling;
                EXPECT_EQ (rig.engine().getUpsamplingFactor(), factor);
                // The latency reported to the host and the engine's own figure must both match the
                // table; Medium at x2, for instance, is 16384 + 16 = 16400.
                EXPECT_EQ (rig.host.getLatencySamples(), latencyTable[mode][column (factor)]);
                EXPECT_EQ (rig.engine().getCurrentLatency(), latencyTable[mode][column (factor)]);
                EXPECT_EQ (rig.engine().getFadeLength(), rc.fadeLength);
                EXPECT_EQ (rig.engine().isMinimumPhase(), mode == 5);
            }
}

// Offline, mode Auto must take the Best row (row 0) rather than the Low row it takes in real time.
// At 48 kHz Auto means x8, so the expected latency is 65536 + 4 = 65540.
TEST (EngineSetup, LinearPhaseAutoRunsBestWhenOffline)
{
    for (const auto& rc : rateCases)
    {
        SCOPED_TRACE (rc.rate);
        EngineRig rig;
        rig.host.setNonRealtime (true);
        rig.set (entryProcessingMode, (float) modeLinearPhaseAuto);
        rig.set (entryUpsampling, (float) upsamplingAuto);
        rig.prepare (rc.rate);
        EXPECT_EQ (rig.host.getLatencySamples(), latencyTable[0][column (rc.autoFactor)]);
    }
}

namespace
{
// One switch from a prepared mode and upsampling code to another at 48 kHz, together with the mute
// countdown in host samples that the switch must start.
struct MuteCase
{
    const char* name;
    int blockSize;
    int fromMode, fromUpsampling, toMode, toUpsampling;
    int expectedMute;
};

// A Minimum Phase factor change mutes one host block, whatever its size. A change into a
// linear-phase mode mutes that mode's new latency (8192 for Low at x1, 16400 for Medium at x2).
// Because Auto is x8 at 48 kHz, switching from x8 to Auto leaves the set-up as it is and mutes
// nothing.
const MuteCase muteCases[] = {
    { "Minimum Phase x2 to x4 mutes a block", 512, 5, 1, 5, 2, 512 },
    { "a small block still mutes a block", 64, 5, 1, 5, 2, 64 },
    { "into Linear Phase Low mutes the latency", 512, 5, 0, 3, 0, 8192 },
    { "Best to Low mutes the new latency", 512, 0, 0, 3, 0, 8192 },
    { "explicit x8 to Auto (x8) changes nothing", 512, 5, 3, 5, 4, 0 },
    { "Minimum Phase x2 to Medium x2", 256, 5, 1, 2, 1, 16400 },
};
} // namespace

TEST (EngineSetup, MutesInputAndOutputAfterALatencyChange)
{
    for (const auto& mc : muteCases)
    {
        SCOPED_TRACE (mc.name);
        EngineRig rig;
        rig.set (entryProcessingMode, (float) mc.fromMode);
        rig.set (entryUpsampling, (float) mc.fromUpsampling);
        rig.prepare (48000.0, mc.blockSize);
        // Lets any mute started by prepare run out, so that the first signal passes through
        // unmuted.
        rig.runOutMute();

        const auto before = test::noise (4096, 1);
        // The output is discarded. This run fills the engine's delay with the first signal, whose
        // tail must reappear in the output when the switch does not mute.
        rig.run (before, before, mc.blockSize);

        rig.set (entryProcessingMode, (float) mc.toMode);
        rig.set (entryUpsampling, (float) mc.toUpsampling);
        // ASSERT, so a wrong countdown ends this case before the longer comparison runs.
        ASSERT_EQ (rig.engine().getMuteCountdown(), mc.expectedMute);
        // Read after the switch, so this is the new set-up's latency.
        const int latency = rig.host.getLatencySamples();

        // Long enough to cover the mute, the new latency and 4096 samples after them that must
        // match the input exactly.
        const auto after = test::noise ((size_t) (mc.expectedMute + latency + 4096), 2);
        const auto out = rig.run (after, after, mc.blockSize).first;

        for (int n = 0; n < (int) out.size(); ++n)
        {
            double expected = 0.0;
            // Without a mute, the output is the input delayed by the latency and continues from
            // the tail of the first signal: at latency 4 the output's sample 0 is before[4092].
            // With a mute, every sample before mute + latency must be an exact zero. For example,
            // with mute 8192 and latency 8192, samples 0 to 16383 are zero and sample 16384 equals
            // after[8192].
            if (mc.expectedMute == 0)
                expected = n >= latency ? after[(size_t) (n - latency)] : before[before.size() - (size_t) (latency - n)];
            else if (n >= mc.expectedMute + latency)
                expected = after[(size_t) (n - latency)];
            ASSERT_EQ (out[(size_t) n], expected) << "sample " << n;
        }
    }
}

// Two rigs are given the same lowpass band in Minimum Phase x8. Between blocks, the second rig
// receives Auto (which is x8 at 48 kHz) and its current mode again. If that reset the filter
// state, its later output would differ from the first rig's uninterrupted output.
TEST (EngineSetup, ARebuildThatChangesNothingKeepsTheFiltersRunning)
{
    EngineRig plain, touched;
    for (auto* rig : { &plain, &touched })
    {
        rig->setBand (kindRouting, 2, 1.0f);
        rig->setBand (kindType, 2, 1.0f); // a lowpass, so the filter state shows in the output
        rig->setBand (kindFrequency, 2, 500.0f);
        rig->setBand (kindSlope, 2, 2.0f);
        rig->prepareMinimumPhase (48000.0, 3);
        rig->runOutMute();
    }

    const auto x = test::noise (3000, 3);
    const auto first = plain.run (x, x, 1000);
    // The second rig gets only the first 1000 samples before the parameter writes.
    touched.run (std::vector<double> (x.begin(), x.begin() + 1000), std::vector<double> (x.begin(), x.begin() + 1000), 1000);
    // Auto stands for x8 at 48 kHz; the processing mode is set to what it already is.
    touched.set (entryUpsampling, (float) upsamplingAuto);
    touched.set (entryProcessingMode, (float) modeMinimumPhase);
    // The writes leave the set-up unchanged, so no mute may start.
    EXPECT_EQ (touched.engine().getMuteCountdown(), 0);
    const auto rest = touched.run (std::vector<double> (x.begin() + 1000, x.end()),
                                   std::vector<double> (x.begin() + 1000, x.end()), 1000);

    // Only the left channels are compared; sample n of the continued run must equal sample n +
    // 1000 of the uninterrupted run.
    for (size_t n = 0; n < 2000; ++n)
        ASSERT_EQ (rest.first[n], first.first[n + 1000]) << n;
}

TEST (EngineSetup, AChangeOnTheAudioThreadRebuildsOnTheMessageThreadAndSilencesMeanwhile)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();
    ASSERT_EQ (rig.host.getLatencySamples(), 16);

    // Host automation arrives on the audio thread, before the block. A change that leaves
    // the set-up as it is (here the mode set to what it is) needs no rebuild at all.
    auto l = test::noise (512, 4), r = test::noise (512, 5);
    // l and r are captured by reference, so after join the main thread inspects the block
    // processed while the rebuild was pending.
    std::thread audio ([&]
    {
        rig.process (l, r);
        rig.set (entryProcessingMode, (float) modeMinimumPhase);
        EXPECT_FALSE (rig.engine().isRebuildPending());

        rig.set (entryUpsampling, (float) upsampling4x);
        EXPECT_TRUE (rig.engine().isRebuildPending());
        EXPECT_EQ (rig.host.getLatencySamples(), 16) << "the rebuild must not run on the audio thread";

        l = test::noise (512, 6);
        r = test::noise (512, 7);
        rig.process (l, r);
    });
    audio.join();

    // Every sample of that block, on both channels, must be an exact zero.
    for (size_t n = 0; n < l.size(); ++n)
        ASSERT_TRUE (l[n] == 0.0 && r[n] == 0.0) << n;

    // Called directly from the test's thread, which here takes the message thread's part.
    rig.engine().handlePendingRebuild();
    EXPECT_FALSE (rig.engine().isRebuildPending());
    EXPECT_EQ (rig.host.getLatencySamples(), 8);
    EXPECT_EQ (rig.engine().getUpsamplingFactor(), 4);
}

TEST (EngineSetup, AChangeOnAThreadNotKnownToMayWaitIsRebuiltByTheMessageThread)
{
    // A host's other threads (a script, a worker, any thread of a processing pool) may not be
    // held up by a rebuild: the change waits there, and the message thread, woken, rebuilds.
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();

    // This thread is neither the audio thread nor the message thread, so the change must only be
    // marked as pending, and the factor stays at 2.
    std::thread other ([&rig] { rig.set (entryUpsampling, (float) upsampling4x); });
    other.join();
    EXPECT_TRUE (rig.engine().isRebuildPending());
    EXPECT_EQ (rig.engine().getUpsamplingFactor(), 2);

    // ASSERT, so that if the loop reports failure the latency and factor checks below are skipped.
    ASSERT_TRUE (test::runMessageLoopUntil ([&rig] { return ! rig.engine().isRebuildPending(); }));
    EXPECT_EQ (rig.host.getLatencySamples(), 8);
    EXPECT_EQ (rig.engine().getUpsamplingFactor(), 4);
}

// Preparing again at the same rate and block size keeps the latency at 16, so the countdown must
// stay at 0.
TEST (EngineSetup, PrepareAtTheReportedLatencyDoesNotMute)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();
    rig.prepare (48000.0);
    EXPECT_EQ (rig.engine().getMuteCountdown(), 0);
}

// Records each latency report together with whether another thread could take the setup lock at
// that moment. Both reports must come with the lock free.
TEST (EngineSetup, TheHostLearnsANewLatencyOnlyOnceTheSetUpIsCompleteAndItsLockFree)
{
    // A host that processes on as soon as it learns the new latency must find the lock free;
    // a busy lock would silence its next block.
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();
    std::vector<std::pair<int, bool>> reports;
    rig.host.onLatencyReported = [&rig, &reports] (int latency)
    {
        bool free = false;
        // The try runs on a separate thread because a juce::CriticalSection is re-entrant: a try
        // on the reporting thread would succeed even while that thread still held the lock.
        std::thread host ([&] { free = juce::ScopedTryLock (rig.engine().getSetupLock()).isLocked(); });
        host.join();
        reports.push_back ({ latency, free });
    };

    // The first change, from x2 to x4 in Minimum Phase, must report 8. The change from the other
    // thread then leads to Low at x4, which is 8192 + 8 = 8200 and is reported once the message
    // loop has rebuilt.
    rig.set (entryUpsampling, (float) upsampling4x);
    std::thread other ([&rig] { rig.set (entryProcessingMode, (float) modeLinearPhaseLow); });
    other.join();
    EXPECT_TRUE (test::runMessageLoopUntil ([&rig] { return ! rig.engine().isRebuildPending(); }));

    // Cleared because the callback refers to rig and reports by reference, and no later report
    // should reach it.
    rig.host.onLatencyReported = nullptr;
    const std::vector<std::pair<int, bool>> expected { { 8, true }, { 8200, true } };
    EXPECT_EQ (reports, expected);
}
