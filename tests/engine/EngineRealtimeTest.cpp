/*
 * Checks that the engine holds to real-time rules: block processing under moving parameters
 * allocates nothing, random automation keeps the output finite and bounded, and a pool of host
 * threads taking turns neither blocks on the engine's set-up lock nor allocates, while its set-up
 * changes still get applied. Each test builds an EngineRig, switches bands on with
 * activateAllBands or preparePoolRig, and prepares it. It then drives engine().process block by
 * block and counts heap allocations with ScopedAllocationCounter only around the calls that must
 * not allocate. Input and parameter changes come from seeded mt19937 generators or from the turn
 * number, so each run draws the same values.
 */
#include "AllocationGuard.h"
#include "MessageLoop.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "settings/GlobalSettings.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
/** One parameter change of the kinds the host and the editor make, drawn at random. */
void randomChange (EngineRig& rig, std::mt19937& gen, bool includeSetup)
{
    // Index 11, the upsampling change, is drawn only with includeSetup; cases 5 and 6 both change
    // the routing, so routing comes up twice as often as any other kind.
    std::uniform_int_distribution<int> which (0, includeSetup ? 11 : 10), band (0, 6);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const int b = band (gen);
    switch (which (gen))
    {
        // Gain spans -18 to +18 dB; the bandwidth below spans 0.1 to 4.0.
        case 0: rig.setBand (kindGain, b, -18.0f + 36.0f * unit (gen)); break;
        // Log-spaced from 16 Hz (unit 0) to about 20 kHz (unit 1), since 10^3.09691 is about 1250
        // and 16 × 1250 = 20000.
        case 1: rig.setBand (kindFrequency, b, 16.0f * std::pow (10.0f, 3.09691f * unit (gen))); break;
        case 2: rig.setBand (kindBandwidth, b, 0.1f + 3.9f * unit (gen)); break;
        case 3: rig.setBand (kindType, b, (float) std::uniform_int_distribution<int> (0, 5) (gen)); break;
        case 4: rig.setBand (kindSlope, b, (float) std::uniform_int_distribution<int> (0, 3) (gen)); break;
        case 5:
        case 6: rig.setBand (kindRouting, b, (float) std::uniform_int_distribution<int> (0, 5) (gen)); break;
        case 7: rig.set (entryVolGain, -18.0f + 36.0f * unit (gen)); break;
        case 8: rig.setMonitor (std::uniform_int_distribution<int> (0, 5) (gen)); break;
        case 9: rig.setBypass (unit (gen) < 0.5f); break;
        case 10: rig.setBand (kindLinearPhase, b, unit (gen) < 0.5f ? 1.0f : 0.0f); break;
        case 11: rig.set (entryUpsampling, (float) std::uniform_int_distribution<int> (0, 4) (gen)); break;
    }
}

/** Every band on, with a mix of types, slopes and routings; half of them linear phase. */
void activateAllBands (EngineRig& rig)
{
    // Bands 0, 2, 4 and 6 get linear phase, four of the seven.
    for (int b = 0; b < 7; b += 2)
        rig.setBand (kindLinearPhase, b, 1.0f);
    // Band 0 is a high pass and band 6 a low pass, with shelves just inside them; the three middle
    // bands keep type 0.
    const int types[] = { filterHighPass, filterLowShelf, 0, 0, 0, filterHighShelf, filterLowPass };
    const int routings[] = { 1, 1, 2, 4, 5, 3, 1 };
    for (int b = 0; b < 7; ++b)
    {
        rig.setBand (kindType, b, (float) types[b]);
        rig.setBand (kindRouting, b, (float) routings[b]);
        // Even bands boost by 6 dB and odd bands cut by 6 dB.
        rig.setBand (kindGain, b, b % 2 == 0 ? 6.0f : -6.0f);
    }
}

template <typename Sample>
void fill (juce::AudioBuffer<Sample>& buffer, std::mt19937& gen, double amplitude)
{
    // Only channels 0 and 1 are written, so the buffer needs at least two; each sample is uniform
    // within ±amplitude.
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (Sample) dist (gen));
}
} // namespace

TEST (EngineRealtime, BlockProcessingAllocatesNothingWhileParametersMove)
{
    // Each case fixes the processing mode, the upsampling code, the sample type and the bypass
    // flag passed as process's second argument.
    struct Case
    {
        int mode;
        int upsampling;
        bool doublePrecision;
        bool bypassedCall;
    };
    const Case cases[] = {
        { 5, 0, false, false }, { 5, 1, true, false }, { 5, 3, false, false }, { 5, 2, true, true },
        { 3, 0, false, false }, { 3, 3, true, false }, { 2, 1, false, true }, { 3, 2, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", upsampling " + juce::String (c.upsampling)
                      + (c.doublePrecision ? ", 64 bit" : ", 32 bit"));
        EngineRig rig;
        activateAllBands (rig);
        rig.set (entryProcessingMode, (float) c.mode);
        rig.set (entryUpsampling, (float) c.upsampling);
        rig.prepare (48000.0, 128);
        // The analyzer setting stays on for all blocks and is switched back off before the
        // expectation, so no later test inherits it.
        GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, "1");

        juce::AudioBuffer<float> floats (2, 128);
        juce::AudioBuffer<double> doubles (2, 128);
        // A fixed seed makes the input noise the same on every run.
        std::mt19937 gen (7);
        // Summed over all 500 blocks; parameter changes and fill happen outside the counter, so
        // only what process allocates is counted.
        size_t allocations = 0;

        // Past the end of several cycles of the list in the linear-phase modes.
        for (int block = 0; block < 500; ++block)
        {
            // Ramps, type/slope/routing/linear-phase crossfades and bypass fades started
            // between blocks.
            switch (block % 9)
            {
                // Each of the nine kinds of change comes every ninth block on a rotating band, and
                // block % 16 picks its target: block 0 sets band 0 to +9 dB, while block 9 sets
                // band 2 to -9 dB.
                case 0: rig.setBand (kindGain, block % 7, block % 16 == 0 ? 9.0f : -9.0f); break;
                case 1: rig.setBand (kindFrequency, (block + 1) % 7, block % 16 == 1 ? 300.0f : 3000.0f); break;
                case 2: rig.setBand (kindBandwidth, (block + 2) % 7, block % 16 == 2 ? 0.3f : 2.5f); break;
                // The type steps through 0 to 5 once every eight blocks: block 30 (30 % 9 == 3)
                // sets band 5 to type 3.
                case 3: rig.setBand (kindType, (block + 3) % 7, (float) (block / 8 % 6)); break;
                case 4: rig.setBand (kindSlope, (block + 4) % 7, (float) (block / 8 % 4)); break;
                case 5: rig.setBand (kindRouting, (block + 5) % 7, (float) (block / 8 % 6)); break;
                case 6: rig.setBypass (block % 16 == 6); break;
                case 7: rig.set (entryVolGain, block % 16 == 7 ? 4.0f : -4.0f); break;
                // Case 8 runs at blocks 8, 17, 26, 35, 44, but block % 18 == 8 only at 8, 26, 44,
                // so linear phase is switched on every other time.
                case 8: rig.setBand (kindLinearPhase, (block + 6) % 7, block % 18 == 8 ? 1.0f : 0.0f); break;
            }

            if (c.doublePrecision)
            {
                fill (doubles, gen, 0.5);
                // Created after fill and destroyed with the branch, so it counts only the process
                // call.
                const test::ScopedAllocationCounter counter;
                rig.engine().process (doubles, c.bypassedCall);
                allocations += counter.count();
            }
            else
            {
                fill (floats, gen, 0.5);
                const test::ScopedAllocationCounter counter;
                rig.engine().process (floats, c.bypassedCall);
                allocations += counter.count();
            }
        }
        GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, "0");
        EXPECT_EQ (allocations, 0u);
    }
}

namespace
{
template <typename Sample>
void expectSane (const juce::AudioBuffer<Sample>& buffer, const char* where)
{
    // ASSERT_* returns only from this helper, so callers must check HasFatalFailure themselves.
    // The subnormal check fails on denormals as well as on infinities and NaNs.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const Sample y = buffer.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (y)) << where << ", channel " << ch << ", sample " << i;
            ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << where << ", channel " << ch << ", sample " << i;
            // Seven bands of +18 dB and +18 dB of output gain on an input of at most 0.25.
            ASSERT_LT (std::abs ((double) y), 1.0e7) << where << ", channel " << ch << ", sample " << i;
        }
}

template <typename Sample>
void runRandomAutomation (int mode, double rate, int blockSize, unsigned seed)
{
    EngineRig rig;
    activateAllBands (rig);
    rig.set (entryProcessingMode, (float) mode);
    // Upsampling starts on Auto; randomChange may move it later on the blocks that include set-up
    // changes.
    rig.set (entryUpsampling, (float) upsamplingAuto);
    rig.prepare (rate, blockSize);

    std::mt19937 gen (seed);
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    const int seconds = 6;
    // Six seconds of audio in whole blocks: 44.1 kHz in blocks of 32 gives 264600 / 32 = 8268
    // blocks.
    const int blocks = (int) (seconds * rate) / blockSize;
    // One change per 32 samples and at least one per block: blocks of 512 get 16, blocks of 100
    // get 3.
    const int changesPerBlock = std::max (1, blockSize / 32);

    for (int block = 0; block < blocks; ++block)
    {
        for (int c = 0; c < changesPerBlock; ++c)
            randomChange (rig, gen, block % 97 == 0);
        fill (buffer, gen, 0.25);
        rig.engine().process (buffer, false);
        expectSane (buffer, "after random automation");
        // Stops at the first bad block, since a failed ASSERT in expectSane only left that helper.
        if (testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

TEST (EngineRealtime, RandomAutomationEveryThirtyTwoSamplesStaysFiniteAndBounded)
{
    struct Case
    {
        int mode;
        double rate;
        int blockSize;
        bool doublePrecision;
    };
    const Case cases[] = {
        { 5, 44100.0, 32, false }, { 5, 44100.0, 512, true },
        { 5, 48000.0, 100, true }, { 5, 48000.0, 32, false },
        { 5, 96000.0, 512, false }, { 5, 192000.0, 256, true },
        { 5, 22050.0, 64, false },
        { 3, 48000.0, 64, true }, { 2, 44100.0, 512, false },
    };

    // Pre-incremented, so the nine cases run with seeds 101 to 109.
    unsigned seed = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", " + juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize));
        if (c.doublePrecision)
            runRandomAutomation<double> (c.mode, c.rate, c.blockSize, ++seed);
        else
            runRandomAutomation<float> (c.mode, c.rate, c.blockSize, ++seed);
        // A fatal failure in one case ends the test rather than running the rest.
        if (HasFatalFailure())
            return;
    }
}

//==============================================================================
namespace
{
/** A host's processing pool: blocks go to its threads in turn, each thread automating the
    processing mode, the upsampling and a band's gain before its block, as a host delivers
    automation. Every call on a pool thread runs with the allocation guard on. */
class ProcessingPool
{
public:
    // Threads start at once, so the rig must be prepared before the pool is built. Thread t owns
    // turns t, t + numThreads, and so on; with 24 threads and 240 turns each thread takes ten.
    ProcessingPool (EngineRig& r, int numThreads) : rig (r)
    {
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([this, t, numThreads]
            {
                for (int turn = t; turn < totalTurns; turn += numThreads)
                {
                    // Spins until the previous turn is done, so turns run one at a time and in
                    // order even as they hop between threads. The acquire pairs with the release
                    // below and makes the previous turn's plain writes to lastMode, lastUpsampling
                    // and lastGain visible.
                    while (nextTurn.load (std::memory_order_acquire) != turn)
                        std::this_thread::yield();
                    runTurn (turn);
                    nextTurn.store (turn + 1, std::memory_order_release);
                }
            });
    }

    // Joining here keeps the threads, which capture this, from outliving the pool.
    ~ProcessingPool() { join(); }

    void join()
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

    // True once turn 239 has stored 240.
    bool finished() const { return nextTurn.load() == totalTurns; }

    /** One turn as a short-lived thread of its own, which the system may give a reused id. */
    void runOnNewThread (int turn) { std::thread ([this, turn] { runTurn (turn); }).join(); }

    static constexpr int totalTurns = 240;
    static constexpr int blockSize = 256;
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> nonFinite { 0 };
    // Plain floats, written in runTurn and read only after the pool has finished or been joined;
    // nextTurn or the join orders those accesses.
    float lastMode = 0.0f, lastUpsampling = 0.0f, lastGain = 0.0f;

private:
    void runTurn (int turn)
    {
        // Minimum Phase and the shorter linear-phase lists, upsampling off to x4.
        const float modes[] = { 5.0f, 3.0f, 5.0f, 2.0f };
        const float upsampling[] = { 0.0f, 1.0f, 2.0f, 4.0f, 1.0f };
        // The buffer is made before the counter exists, so its allocation is not counted.
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (turn * blockSize + i) + (float) ch));

        // The counter covers the parameter changes as well as process, so applying a mode or
        // upsampling change on this thread must not allocate either.
        const test::ScopedAllocationCounter counter;
        if (turn % 3 == 0)
            rig.set (entryProcessingMode, lastMode = modes[(size_t) (turn / 3) % std::size (modes)]);
        if (turn % 5 == 1)
            rig.set (entryUpsampling, lastUpsampling = upsampling[(size_t) (turn / 5) % std::size (upsampling)]);
        // Every turn sets band 1's gain to turn % 37 - 18, within -18 to +18 dB: turn 39 gives
        // -16.
        rig.setBand (kindGain, 1, lastGain = (float) (turn % 37) - 18.0f);
        rig.engine().process (buffer, false);
        allocations += counter.count();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    ++nonFinite;
    }

    EngineRig& rig;
    std::atomic<int> nextTurn { 0 };
    std::vector<std::thread> threads;
};

void preparePoolRig (EngineRig& rig)
{
    // Starts on Minimum Phase with Auto upsampling at 48 kHz, with band 1 at type 0 and routing 1,
    // so that its coefficients can later be compared with designBand's.
    rig.set (entryProcessingMode, (float) modeMinimumPhase);
    rig.set (entryUpsampling, (float) upsamplingAuto);
    rig.setBand (kindType, 1, 0.0f);
    rig.setBand (kindRouting, 1, 1.0f);
    rig.prepare (48000.0, ProcessingPool::blockSize);
}

/** Whether the engine's set-up is the one the parameters ask for, and the band follows its gain. */
void expectTheLastChangesApplied (EngineRig& rig, const ProcessingPool& pool)
{
    // Runs the message loop until no rebuild is waiting; only then must the set-up match the last
    // mode and upsampling codes.
    ASSERT_TRUE (test::runMessageLoopUntil ([&rig] { return ! rig.engine().isRebuildPending(); }));
    const int mode = juce::roundToInt (pool.lastMode), code = juce::roundToInt (pool.lastUpsampling);
    EXPECT_EQ (rig.engine().isMinimumPhase(), mode == 5);
    // After the second pool test, turn 39 last set mode 3 and turn 36 set upsampling code 2, so
    // the expected block length is 4096 and the factor is 4.
    EXPECT_EQ (rig.engine().getBlockLength(), mode == 5 ? 0 : mode == 3 ? 4096 : 8192);
    EXPECT_EQ (rig.engine().getUpsamplingFactor(), code == 0 ? 1 : code == 1 ? 2 : code == 2 ? 4 : 4 /* Auto at 48 kHz */);

    // The gain's ramp runs out in the blocks that follow; then the band holds its design.
    std::vector<double> l (4096), r (4096);
    for (int i = 0; i < 3; ++i)
        rig.process (l, r);
    // The band runs at the upsampled rate, so the design uses 48 kHz times the factor, 192 kHz for
    // a factor of 4.
    const double rate = 48000.0 * rig.engine().getUpsamplingFactor();
    const auto expected = designBand (rig.host.plainValue (bandEntry (kindGain, 1)), rig.host.plainValue (bandEntry (kindFrequency, 1)),
                                      rig.host.plainValue (bandEntry (kindBandwidth, 1)), filterPeaking, 0, false, rate);
    EXPECT_EQ (rig.host.plainValue (bandEntry (kindGain, 1)), pool.lastGain);
    // The five coefficients are compared exactly, so the band must hold precisely the design, not
    // a value the ramp is still approaching.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (rig.engine().getBandCoefficients (1).coefficients[i], expected.coefficients[i]);
}
} // namespace

TEST (EngineRealtime, APoolOfProcessingThreadsNeverWaitsForTheLockNorAllocates)
{
    // While the message thread holds the engine's lock (a long rebuild), every call on every
    // pool thread must still return: a thread that waited for the lock would never come back.
    EngineRig rig;
    preparePoolRig (rig);
    auto& lock = rig.engine().getSetupLock();
    // Entered on this thread before the pool starts, so every turn runs while the lock is held.
    lock.enter();
    ProcessingPool pool (rig, 24);
    // The 30-second deadline keeps a stuck pool from hanging the test; this loop yields and never
    // runs the message loop.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! pool.finished() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();
    const bool finished = pool.finished();
    lock.exit(); // lets a waiting thread go, so that a failure ends
    pool.join();
    EXPECT_TRUE (finished) << "a processing thread waited for the engine's lock";
    EXPECT_EQ (pool.allocations.load(), 0u);
    EXPECT_EQ (pool.nonFinite.load(), 0);
    // No message loop has run, so the set-up changes the pool asked for are expected to be still
    // waiting for their rebuild.
    EXPECT_TRUE (rig.engine().isRebuildPending());
}

TEST (EngineRealtime, APoolOfProcessingThreadsHasEveryChangeAppliedWithoutAllocating)
{
    // The message thread runs its loop and rebuilds what the pool's automation asks for; then
    // short-lived threads (whose ids the system hands out again) go on the same way.
    EngineRig rig;
    preparePoolRig (rig);
    ProcessingPool pool (rig, 24);
    // The message loop runs while the 24 threads take their 240 turns, so rebuilds are carried out
    // as the automation asks for them.
    ASSERT_TRUE (test::runMessageLoopUntil ([&pool] { return pool.finished(); }));
    pool.join();
    // Forty more turns, 0 to 39, each on a new thread that is joined before the next starts, with
    // a one-millisecond dispatch loop in between; the last of them decide what
    // expectTheLastChangesApplied checks.
    for (int turn = 0; turn < 40; ++turn)
    {
        pool.runOnNewThread (turn);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_EQ (pool.allocations.load(), 0u);
    EXPECT_EQ (pool.nonFinite.load(), 0);
    expectTheLastChangesApplied (rig, pool);
}
