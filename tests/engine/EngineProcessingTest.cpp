/*
 * Tests of the engine's general processing through EngineRig. They cover exact pass-through delay
 * in every mode with all bands off, for float and double, the impulse delay at x2, monitor channel
 * codes, the soft-bypass crossfade and the output-gain ramp. They also cover peak meters, analyzer
 * window copies with their change messages, a silent block when the setup lock is busy, restoring
 * the caller's floating-point modes, and a gain ramp through 0 dB matched against a reference
 * cascade. Most tests prepare a rig, run out its mute, process noise and compare samples exactly;
 * the analyzer tests also pump the message loop to count broadcasts.
 */
#include "MessageLoop.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "settings/GlobalSettings.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
// One pass-through case: delay is the exact output delay in samples, and bypassedCall sends the
// input through the bypassed processing call.
struct TransparencyCase
{
    const char* name;
    int mode;
    int upsampling;
    int delay;
    bool bypassedCall;
};

// In Minimum Phase the delay is 16, 8 or 4 at x2, x4 or x8, and Auto at 48 kHz matches x8. In
// linear phase, Best x8 is 65536 + 4 = 65540 and Medium x2 is 16384 + 16 = 16400.
const TransparencyCase transparencyCases[] = {
    { "Minimum Phase, no upsampling", 5, 0, 0, false },
    { "Minimum Phase, x2", 5, 1, 16, false },
    { "Minimum Phase, x4", 5, 2, 8, false },
    { "Minimum Phase, x8", 5, 3, 4, false },
    { "Minimum Phase, Auto at 48 kHz (x8)", 5, 4, 4, false },
    { "bypassed call, no upsampling", 5, 0, 0, true },
    { "bypassed call, x2", 5, 1, 16, true },
    { "bypassed call, x4", 5, 2, 8, true },
    { "bypassed call, x8", 5, 3, 4, true },
    // Linear phase: 2N, plus the decimator's centre with upsampling.
    { "Linear Phase Best, no upsampling", 0, 0, 65536, false },
    { "Linear Phase Best, no upsampling, bypassed call", 0, 0, 65536, true },
    { "Linear Phase Good, no upsampling", 1, 0, 32768, false },
    { "Linear Phase Good, no upsampling, bypassed call", 1, 0, 32768, true },
    { "Linear Phase Medium, no upsampling", 2, 0, 16384, false },
    { "Linear Phase Medium, no upsampling, bypassed call", 2, 0, 16384, true },
    { "Linear Phase Low, no upsampling", 3, 0, 8192, false },
    { "Linear Phase Low, no upsampling, bypassed call", 3, 0, 8192, true },
    { "Linear Phase Auto in real time, no upsampling", 4, 0, 8192, false },
    { "Linear Phase Auto in real time, no upsampling, bypassed call", 4, 0, 8192, true },
    { "Linear Phase Best, x8", 0, 3, 65540, false },
    { "Linear Phase Good, x4, bypassed call", 1, 2, 32776, true },
    { "Linear Phase Medium, x2", 2, 1, 16400, false },
    { "Linear Phase Low, x2, bypassed call", 3, 1, 8208, true },
    { "Linear Phase Low, x8, bypassed call", 3, 3, 8196, true },
};

// Run once for double and once for float, so both sample types pass through bit for bit.
template <typename Sample>
void expectDelayedInput (const TransparencyCase& tc)
{
    EngineRig rig;
    // Linear-phase switches on: bands that are off stay out of the reversed pass as well.
    for (int b = 0; b < 7; ++b)
        rig.setBand (kindLinearPhase, b, 1.0f);
    // For bypassed calls, a +12 dB band, a second band with other type and routing, 6 dB of output
    // gain and monitor code 5 are set; the output must still be the plain delayed input.
    if (tc.bypassedCall)
    {
        // A bypassed call skips the bands, the monitor matrix and the output gain.
        rig.setBand (kindRouting, 0, 1.0f);
        rig.setBand (kindGain, 0, 12.0f);
        rig.setBand (kindRouting, 4, 4.0f);
        rig.setBand (kindType, 4, 2.0f);
        rig.set (entryVolGain, 6.0f);
        rig.setMonitor (5);
    }
    rig.set (entryProcessingMode, (float) tc.mode);
    rig.set (entryUpsampling, (float) tc.upsampling);
    // Host blocks of 500 do not divide any of the delays.
    rig.prepare (48000.0, 500);
    // Comparison starts after the mute, so output is live from sample 0.
    rig.runOutMute();

    // 3000 samples past the delay leave a stretch of delayed input to compare.
    const auto left = test::noise<Sample> ((size_t) tc.delay + 3000, 10);
    const auto right = test::noise<Sample> ((size_t) tc.delay + 3000, 11);
    const auto out = rig.run (left, right, 500, tc.bypassedCall);

    for (int n = 0; n < (int) left.size(); ++n)
    {
        // The first delay samples must be exactly zero, and every later sample exactly the input
        // from delay samples before.
        const Sample l = n >= tc.delay ? left[(size_t) (n - tc.delay)] : Sample (0);
        const Sample r = n >= tc.delay ? right[(size_t) (n - tc.delay)] : Sample (0);
        ASSERT_EQ (out.first[(size_t) n], l) << "left sample " << n;
        ASSERT_EQ (out.second[(size_t) n], r) << "right sample " << n;
    }
}
} // namespace

TEST (EngineProcessing, AllBandsOffPassesTheInputExactlyDelayedByTheDecimatorCentre)
{
    for (const auto& tc : transparencyCases)
    {
        SCOPED_TRACE (tc.name);
        expectDelayedInput<double> (tc);
        expectDelayedInput<float> (tc);
    }
}

TEST (EngineProcessing, AUnitImpulseAtTwiceTheRateComesOutSixteenSamplesLater)
{
    EngineRig rig;
    // Minimum Phase at x2: an impulse at sample 5 must come out as exactly 1.0 at 5 + 16 = 21 and
    // exact zeros elsewhere.
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();

    std::vector<double> impulse (200, 0.0);
    impulse[5] = 1.0;
    const auto out = rig.run (impulse, impulse, 64);
    for (size_t n = 0; n < out.first.size(); ++n)
    {
        ASSERT_EQ (out.first[n], n == 21 ? 1.0 : 0.0) << n;
        ASSERT_EQ (out.second[n], n == 21 ? 1.0 : 0.0) << n;
    }
}

TEST (EngineProcessing, MonitorCodesPickTheChannels)
{
    struct Case
    {
        int code;
        double (*left) (double, double);
        double (*right) (double, double);
    };
    // Codes 0 and 1 pass stereo, 2 puts left on both channels, 3 right on both, 4 the mid (l +
    // r)/2 and 5 the side (l − r)/2.
    const Case cases[] = {
        { 0, [] (double l, double) { return l; }, [] (double, double r) { return r; } },
        { 1, [] (double l, double) { return l; }, [] (double, double r) { return r; } },
        { 2, [] (double l, double) { return l; }, [] (double l, double) { return l; } },
        { 3, [] (double, double r) { return r; }, [] (double, double r) { return r; } },
        { 4, [] (double l, double r) { return (l + r) * 0.5; }, [] (double l, double r) { return (l + r) * 0.5; } },
        { 5, [] (double l, double r) { return (l - r) * 0.5; }, [] (double l, double r) { return (l - r) * 0.5; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        EngineRig rig;
        rig.setMonitor (c.code);
        rig.prepareMinimumPhase (48000.0, 0);
        const auto l = test::noise (700, 20), r = test::noise (700, 21);
        // Outputs are compared exactly from the first sample.
        const auto out = rig.run (l, r, 256);
        for (size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_EQ (out.first[n], c.left (l[n], r[n])) << n;
            ASSERT_EQ (out.second[n], c.right (l[n], r[n])) << n;
        }
    }
}

namespace
{
/** The output multiplier for a plain output gain without upsampling, as set-up computes it. */
double setupMultiplier (float gainDb) { return (double) std::exp (gainDb * 0.115129254758358f); }
} // namespace

TEST (EngineProcessing, SoftBypassCrossfadesOverExactlyKSamples)
{
    // Processed = m (the output gain), dry = 1: the output shows the bypass share directly.
    struct Case
    {
        const char* name;
        int onSamples; // samples processed with the bypass on before it is turned off again
    };
    // Bypass on for 1000 samples, which completes the 480-sample fade; for 280, which leaves 200
    // to go; or for 1, which turns straight back.
    const Case cases[] = { { "on, completed", 1000 }, { "reversed with 200 to go", 280 }, { "reversed at once", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.set (entryVolGain, 6.0f);
        rig.prepareMinimumPhase (48000.0, 0);
        // 480 samples is 10 ms at 48 kHz.
        const int k = rig.engine().getFadeLength();
        ASSERT_EQ (k, 480);
        const double m = setupMultiplier (rig.plugin.plainValue (entryVolGain));

        // The 1000 samples of ones outlast the 20 ms gain ramp, so the output has settled at m.
        std::vector<double> l (1000, 1.0), r (1000, 1.0);
        rig.process (l, r);
        ASSERT_EQ (l.back(), m);

        rig.setBypass (true);
        std::vector<double> on ((size_t) c.onSamples, 1.0), onR = on;
        rig.process (on, onR);
        for (int i = 0; i < c.onSamples; ++i)
        {
            // The processed share falls as (k − i)/k: 1 at i = 0, 0.5 at i = 240, then 0, after
            // which the output is the dry 1.0.
            const double x = i < k ? (double) (k - i) / k : 0.0; // processed share
            const double expected = i < k ? m * x + 1.0 * (1.0 - x) : 1.0;
            ASSERT_EQ (on[(size_t) i], expected) << "bypassing, sample " << i;
        }

        rig.setBypass (false);
        std::vector<double> off (1000, 1.0), offR = off;
        rig.process (off, offR);
        // A running fade keeps its counter: the processed share jumps to 1 - c/K and rises.
        const int remaining = std::max (0, k - c.onSamples);
        const int count = remaining > 0 ? remaining : k;
        for (int i = 0; i < 1000; ++i)
        {
            const int counter = count - i;
            const double x = counter > 0 ? 1.0 - (double) counter / k : 1.0;
            const double expected = counter > 0 ? m * x + 1.0 * (1.0 - x) : m;
            ASSERT_EQ (off[(size_t) i], expected) << "un-bypassing, sample " << i;
        }
    }
}

TEST (EngineProcessing, OutputGainRampsLikeAJuceLinearSmoother)
{
    EngineRig rig;
    rig.prepareMinimumPhase (44100.0, 0);
    // 882 = floor(0.02 × 44100) steps.
    const int steps = 882; // floor (0.02 * 44100)

    rig.set (entryVolGain, 6.0f);
    const double target = rig.plugin.plainValue (entryVolGain);
    std::vector<double> l (1500, 1.0), r (1500, 1.0);
    rig.process (l, r);

    // JUCE's stepping: a constant step, the target itself on the last step.
    double value = 0.0;
    // Each step adds target/882, and the last step sets the target itself, which avoids
    // accumulated rounding.
    const double step = target / steps;
    for (int i = 0; i < 1500; ++i)
    {
        if (i < steps)
            value = i == steps - 1 ? target : value + step;
        // The first sample already carries one step, because the smoother advances before it is
        // read.
        ASSERT_EQ (l[(size_t) i], std::exp (value * 0.115129254)) << i;
    }

    // The same target again starts no new ramp.
    rig.renotify (entryVolGain);
    std::fill (l.begin(), l.end(), 1.0);
    rig.process (l, r);
    EXPECT_EQ (l.front(), std::exp (target * 0.115129254));
}

TEST (EngineProcessing, PeaksHoldTheLargestOutputSinceTheLastReset)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    auto l = test::noise (512, 30), r = test::noise (512, 31, 0.25);

    // −1 marks a reset, and processing then stores the largest magnitude of the float-cast output.
    rig.plugin.peakLeft = -1.0f;
    rig.plugin.peakRight = -1.0f;
    rig.process (l, r);
    float maxL = 0.0f, maxR = 0.0f;
    for (size_t n = 0; n < l.size(); ++n)
    {
        maxL = std::max (maxL, std::abs ((float) l[n]));
        maxR = std::max (maxR, std::abs ((float) r[n]));
    }
    EXPECT_EQ (rig.plugin.peakLeft.load(), maxL);
    EXPECT_EQ (rig.plugin.peakRight.load(), maxR);

    // A held peak larger than anything in the block is left unchanged.
    rig.plugin.peakLeft = 5.0f;
    rig.process (l, r);
    EXPECT_EQ (rig.plugin.peakLeft.load(), 5.0f);

    rig.plugin.peakLeft = -1.0f;
    std::vector<double> silence (64, 0.0), silenceR = silence;
    rig.process (silence, silenceR);
    // After a reset, silence gives a peak of 0.
    EXPECT_EQ (rig.plugin.peakLeft.load(), 0.0f);
}

namespace
{
class ScopedAnalyzer
{
public:
    // The destructor always writes "0", so later tests find the analyzer off whichever value was
    // set.
    explicit ScopedAnalyzer (bool on) { GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, on ? "1" : "0"); }
    ~ScopedAnalyzer() { GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, "0"); }
};

struct MessageCounter : juce::ChangeListener
{
    // Counts change broadcasts as they are delivered on the message thread.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (EngineProcessing, AnalyzerCopiesAWindowEveryHopWhenTheEditorHasTakenTheLast)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const ScopedAnalyzer analyzer (true);
    ASSERT_TRUE (GlobalSettings::analyzerEnabled());
    MessageCounter messages;
    rig.engine().addChangeListener (&messages);

    std::vector<double> mono;
    // Processes count samples of noise, seeded from the output so far so every call differs, and
    // records each output's mid value (l + r)/2.
    auto feed = [&] (int count)
    {
        auto l = test::noise ((size_t) count, (unsigned) mono.size() + 1), r = test::noise ((size_t) count, (unsigned) mono.size() + 2);
        rig.process (l, r);
        for (size_t n = 0; n < l.size(); ++n)
            mono.push_back ((l[n] + r[n]) * 0.5);
    };
    // A copy of the 2048 samples the analyzer buffer holds.
    auto window = [&rig] { return std::vector<double> (rig.plugin.analyzerBuffer, rig.plugin.analyzerBuffer + 2048); };
    // The window must hold mono[end − 2048] to mono[end − 1], with zeros where the position would
    // be negative.
    auto expectWindowEndingAt = [&] (size_t end)
    {
        const auto w = window();
        for (size_t i = 0; i < 2048; ++i)
        {
            const long n = (long) end - 2048 + (long) i;
            ASSERT_EQ (w[i], n >= 0 ? mono[(size_t) n] : 0.0) << "entry " << i;
        }
    };

    // The first hop is the first output sample; the ring is still empty then.
    feed (1);
    EXPECT_EQ (rig.plugin.analyzerDataReady.load(), 1);
    expectWindowEndingAt (0);
    // Clearing the flag marks the window as taken, which allows the next hop to copy.
    rig.plugin.analyzerDataReady = 0;

    // 1023 more samples make 1024 with no hop; the next sample crosses it.
    feed (1023);
    EXPECT_EQ (rig.plugin.analyzerDataReady.load(), 0);
    feed (1);
    EXPECT_EQ (rig.plugin.analyzerDataReady.load(), 1);
    expectWindowEndingAt (1024);

    // Not taken: the hop at 2048 copies nothing.
    feed (1100);
    expectWindowEndingAt (1024);
    rig.plugin.analyzerDataReady = 0;
    // Total 3125 samples crosses 3072, and the window is taken, so a new copy is made.
    feed (1000); // passes 3072
    EXPECT_EQ (rig.plugin.analyzerDataReady.load(), 1);
    expectWindowEndingAt (3072);

    // One change message per hop (0, 1024, 2048, 3072), even for hops that came together,
    // and no more once the engine's timer has run again.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return messages.count >= 4; }));
    EXPECT_TRUE (test::runMessageLoopPastTimersDueWithin (Algo::messagePollIntervalMs));
    EXPECT_EQ (messages.count, 4);
    rig.engine().removeChangeListener (&messages);
}

TEST (EngineProcessing, AnalyzerOffCopiesNothingAndSendsNothing)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const ScopedAnalyzer analyzer (false);
    MessageCounter messages;
    rig.engine().addChangeListener (&messages);

    auto l = test::noise (5000, 40), r = l;
    rig.process (l, r);
    // The engine's poll turns a copied window into the change message: let it run once.
    EXPECT_TRUE (test::runMessageLoopPastTimersDueWithin (Algo::messagePollIntervalMs));
    EXPECT_EQ (rig.plugin.analyzerDataReady.load(), 0);
    EXPECT_EQ (messages.count, 0);
    rig.engine().removeChangeListener (&messages);
}

namespace
{
/** Holds a lock on another thread for its lifetime, as a rebuild on the message thread does. */
class LockHeldElsewhere
{
public:
    // A thread takes the lock, sets stage 1 and spins until stage 2; the constructor waits for
    // stage 1, so the lock is held by the time it returns.
    explicit LockHeldElsewhere (juce::CriticalSection& lock)
        : holder ([this, &lock]
                  {
                      const juce::ScopedLock sl (lock);
                      stage = 1;
                      while (stage.load() != 2)
                          std::this_thread::yield();
                  })
    {
        while (stage.load() != 1)
            std::this_thread::yield();
    }

    // Stage 2 lets the thread leave its scope, releasing the lock, and join waits for that.
    ~LockHeldElsewhere()
    {
        stage = 2;
        holder.join();
    }

private:
    std::atomic<int> stage { 0 };
    std::thread holder;
};
} // namespace

TEST (EngineProcessing, ABusyLockGivesASilentBlockAndTheNextContinuesExactly)
{
    // Two identical rigs; only busy meets a held lock.
    EngineRig busy, reference;
    for (auto* rig : { &busy, &reference })
    {
        rig->setBand (kindRouting, 0, 1.0f);
        rig->setBand (kindGain, 0, 9.0f);
        rig->setBand (kindFrequency, 0, 1000.0f);
        rig->prepareMinimumPhase (48000.0, 1);
        rig->runOutMute();
    }

    const auto x = test::noise (256 * 5, 50);
    auto blockOf = [&x] (int b) { return std::vector<double> (x.begin() + b * 256, x.begin() + (b + 1) * 256); };
    auto runBlock = [&blockOf] (EngineRig& rig, int b)
    {
        auto l = blockOf (b), r = blockOf (b);
        rig.process (l, r);
        return l;
    };

    for (auto* rig : { &busy, &reference })
    {
        runBlock (*rig, 0);
        // Ramps and crossfades that are still running when the lock is busy.
        rig->set (entryVolGain, 3.0f);
        rig->setBand (kindGain, 0, -6.0f);
        rig->setBand (kindRouting, 0, 2.0f);
        rig->setBypass (true);
        runBlock (*rig, 1);
    }

    std::vector<double> silent;
    {
        // The lock is held for block 2 only, and busy's output for that block must be all zeros.
        const LockHeldElsewhere held (busy.engine().getSetupLock());
        silent = runBlock (busy, 2);
    }
    for (size_t n = 0; n < silent.size(); ++n)
        ASSERT_EQ (silent[n], 0.0) << n;

    busy.setBypass (false);
    reference.setBypass (false);
    // Reference never processes block 2. Exact equality over blocks 3 and 4 shows that the silent
    // block advanced no filter, ramp or fade.
    for (int b = 3; b < 5; ++b)
    {
        const auto got = runBlock (busy, b);
        const auto expected = runBlock (reference, b);
        for (size_t n = 0; n < got.size(); ++n)
            ASSERT_EQ (got[n], expected[n]) << "block " << b << " sample " << n;
    }
}

TEST (EngineProcessing, RunsWithoutDenormalsAndRestoresTheCallersFloatingPointModes)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    // 0x8040 covers the MXCSR flush-to-zero bit (15) and denormals-are-zero bit (6); the test
    // starts from the current modes with both cleared.
    const unsigned int callers = _mm_getcsr() & ~0x8040u;

    // 1e-310 is below the smallest normal double, about 2.2e-308.
    const double tiny = 1.0e-310; // a denormal double
    std::vector<double> l (16, tiny), r (16, -tiny);
    _mm_setcsr (callers);
    rig.process (l, r);
    EXPECT_EQ (_mm_getcsr(), callers);
    // The denormal input is read as zero, so the output is exactly zero.
    EXPECT_EQ (l[3], 0.0) << "denormal input is read as zero";

    // Leaving early over a busy lock restores them too.
    const LockHeldElsewhere held (rig.engine().getSetupLock());
    _mm_setcsr (callers);
    rig.process (l, r);
    EXPECT_EQ (_mm_getcsr(), callers);
}

TEST (EngineProcessing, AGainRampThroughZeroDecibelsRunsEachOfItsOwnDesigns)
{
    // A peaking band ramping -6 -> +6 dB passes within 1e-13 dB of 0 dB half way: the engine
    // must run a design of that step of the ramp there too, as a plain cascade of the ramp's
    // designs does. The cascade takes no identity section for a gain other than 0 dB: where the
    // design gives one, it runs the tiny peak of 1e-5 dB instead, whose output differs from the
    // true design's of such a gain by far less than the tolerance (1e-6 on noise of 0.1), and
    // from the identity's by far more (a few 1e-4).
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        EngineRig rig;
        rig.set (entryProcessingMode, (float) EngineRig::modeMinimumPhase);
        rig.set (entryUpsampling, 0.0f);
        // Every band is switched off, then band 0 is set as a −6 dB peaking band at 2500 Hz,
        // bandwidth 1.3, routing 1.
        for (int b = 0; b < Algo::numBands; ++b)
            rig.setBand (kindRouting, b, 0.0f);
        rig.setBand (kindType, 0, (float) filterPeaking);
        rig.setBand (kindFrequency, 0, 2500.0f);
        rig.setBand (kindBandwidth, 0, 1.3f);
        rig.setBand (kindGain, 0, -6.0f);
        rig.setBand (kindRouting, 0, 1.0f);
        rig.prepare (rate, 512);
        rig.runOutMute();

        const double f = rig.plugin.plainValue (bandEntry (kindFrequency, 0));
        const double bw = rig.plugin.plainValue (bandEntry (kindBandwidth, 0));
        // A reference smoother with floor(0.02·rate) steps: 882 at 44.1 kHz and 960 at 48 kHz.
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain;
        gain.reset ((int) std::floor (0.02 * rate));
        gain.setCurrentAndTargetValue (rig.plugin.plainValue (bandEntry (kindGain, 0)));

        int substituted = 0;
        // The design for gain g. When a nonzero gain yields the default identity coefficients, the
        // ±1e-5 dB design is used instead and the substitution is counted.
        const auto rampDesign = [&] (double g)
        {
            auto design = designBand (g, f, bw, filterPeaking, 0, false, rate);
            const BandCoefficients identity;
            if (g != 0.0 && std::equal (design.coefficients, design.coefficients + 5, identity.coefficients))
            {
                design = designBand (std::copysign (1e-5, g), f, bw, filterPeaking, 0, false, rate);
                ++substituted;
            }
            return design;
        };

        // Reference filters start from the band's −6 dB design.
        QuorvelIIRFilter left, right;
        left.load (designBand (gain.getCurrentValue(), f, bw, filterPeaking, 0, false, rate), true);
        right.load (designBand (gain.getCurrentValue(), f, bw, filterPeaking, 0, false, rate), true);
        const auto inL = test::noise (4096, 31, 0.1), inR = test::noise (4096, 32, 0.1);

        bool passedZero = false;
        for (size_t start = 0; start < inL.size(); start += 512)
        {
            // At 48 kHz the ramp steps by 12/960 = 0.0125 dB, so after 480 steps it sits at (or
            // within rounding of) 0 dB.
            if (start == 1024)
            {
                rig.setBand (kindGain, 0, 6.0f);
                gain.setTargetValue (rig.plugin.plainValue (bandEntry (kindGain, 0)));
            }
            std::vector<double> l (inL.begin() + (long) start, inL.begin() + (long) start + 512);
            std::vector<double> r (inR.begin() + (long) start, inR.begin() + (long) start + 512);
            rig.process (l, r);
            for (size_t i = 0; i < 512; ++i)
            {
                // Each ramp sample loads its own design before the sample is filtered, which is
                // the per-sample cascade the engine is compared with.
                if (gain.isSmoothing())
                {
                    const auto design = rampDesign (gain.getNextValue());
                    passedZero = passedZero || std::abs (gain.getCurrentValue()) < 1e-12;
                    left.load (design, false);
                    right.load (design, false);
                }
                // 1e-6 on noise of amplitude 0.1 separates a real design from an identity section.
                ASSERT_NEAR (l[i], left.processSample (inL[start + i]), 1e-6) << "sample " << start + i;
                ASSERT_NEAR (r[i], right.processSample (inR[start + i]), 1e-6) << "sample " << start + i;
            }
        }
        EXPECT_TRUE (passedZero) << "the ramp never came near 0 dB";
        // No identity substitutions may be needed, so the design itself must handle gains close to
        // 0 dB.
        EXPECT_EQ (substituted, 0) << "the design gave the identity section for a gain other than 0 dB";
    }
}
