/*
 * Tests of the engine's linear-phase processing, driven through EngineRig at 48 kHz. They check
 * that an impulse comes back zero-phase with the squared response of a half-gain design, and how
 * far pre-ringing reaches. They cover which block length Auto picks, that mode switches mute and
 * then match a fresh start, that type, slope and linear-phase changes crossfade without clicks,
 * and that stretched processing equals sample-by-sample processing. They also bound list memory
 * and output, and check that the result does not depend on the host's block size. Each test sets
 * bands with setBandTo before prepareMode, then feeds whole signals through rig.run and compares
 * the outputs sample by sample.
 */
#include "engine/BandDesign.h"
#include "engine/BandDesignMath.h"
#include "engine/EngineRig.h"

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
// Sample rate for every prepare and for the reference designs.
constexpr double rate = 48000.0;
// Processing-mode values: 3 is Linear Phase Low and 4 is Auto, as the case names below use them.
constexpr int modeLow = 3, modeAuto = 4;
// With N = 4096 the Low latency is 2N = 8192, as the Auto test reads back from the host.
constexpr int lowBlock = 4096; // N of "Linear Phase Low"

// The defaults make a four-value setup a linear-phase band with slope 1 and routing 1;
// forward-only bands must spell out all seven values.
struct BandSetup
{
    int type;
    float gainDb, frequencyHz, bandwidth;
    int slope = 1;
    int routing = 1;
    bool linP = true;
};

// Writes all seven settings of band b through the rig, with the integer ones cast to the float the
// parameters take.
void setBandTo (EngineRig& rig, int b, const BandSetup& s)
{
    rig.setBand (kindType, b, (float) s.type);
    rig.setBand (kindGain, b, s.gainDb);
    rig.setBand (kindFrequency, b, s.frequencyHz);
    rig.setBand (kindBandwidth, b, s.bandwidth);
    rig.setBand (kindSlope, b, (float) s.slope);
    rig.setBand (kindRouting, b, (float) s.routing);
    rig.setBand (kindLinearPhase, b, s.linP ? 1.0f : 0.0f);
}

/** The rig in a processing mode, prepared at 48 kHz; cycles of the list start at sample 0. */
void prepareMode (EngineRig& rig, int mode, int upsampling, int blockSize)
{
    // Mode and upsampling are written before prepare, so prepare builds the engine for them.
    rig.set (entryProcessingMode, (float) mode);
    rig.set (entryUpsampling, (float) upsampling);
    rig.prepare (rate, blockSize);
}

// A unit impulse at position in an otherwise silent signal; position must be below length.
std::vector<double> impulseAt (size_t position, size_t length)
{
    std::vector<double> x (length, 0.0);
    x[position] = 1.0;
    return x;
}

/** Band 0's design with half its gain, from the plain values its parameters hold. */
BandCoefficients halfDesign (EngineRig& rig)
{
    // Reads band 0's parameters back from the host as plain values, so the reference design uses
    // exactly what the engine sees; type and slope are stored as floats and rounded back to ints.
    auto value = [&] (int kind) { return rig.host.plainValue (bandEntry (kind, 0)); };
    return designBand (value (kindGain), value (kindFrequency), value (kindBandwidth),
                       juce::roundToInt (value (kindType)), juce::roundToInt (value (kindSlope)), true, rate);
}
} // namespace

TEST (EngineLinearPhase, AnImpulseMidBlockAnswersSymmetricallyWithTheSquaredMagnitudeOfTheHalfGainSection)
{
    // Peaking +12 dB at 1 kHz, bandwidth 1, linear phase, using the defaults for slope and
    // routing.
    const BandSetup band { filterPeaking, 12.0f, 1000.0f, 1.0f };
    EngineRig rig;
    setBandTo (rig, 0, band);
    // Host blocks of 512 do not line up with the list's 4096-sample blocks.
    prepareMode (rig, modeLow, 0, 512);

    // Past the mute and the warm-up, in the middle of a block of the list.
    const int n = lowBlock;
    // 3N + N/2 = 14336 lies past the mute and the warm-up, half-way through the list's fourth
    // block.
    const size_t impulse = (size_t) (3 * n + n / 2);
    // The input runs 3N past the impulse, enough to hold the 2N delay plus half a block of
    // response after the centre.
    const auto x = impulseAt (impulse, impulse + (size_t) (3 * n));
    const auto out = rig.run (x, x, 512);
    const auto& y = out.first;
    // The delayed impulse sits 2N later: 14336 + 8192 = 22528.
    const size_t centre = impulse + (size_t) (2 * n);

    // The band's response has died away within half a block.
    ASSERT_LT (std::abs (y[centre + (size_t) n / 2]), 1.0e-12);
    // Both ends of the N-sample window around the centre are below 1e-12, so the sums below cover
    // the whole response.
    ASSERT_LT (std::abs (y[centre - (size_t) n / 2]), 1.0e-12);

    // Mirror symmetry about the centre means zero phase; both inputs are the same signal, so the
    // right channel must equal the left exactly.
    for (size_t k = 1; k < (size_t) n / 2; ++k)
    {
        ASSERT_NEAR (y[centre + k], y[centre - k], 1.0e-12) << "k = " << k;
        ASSERT_EQ (out.second[centre + k], y[centre + k]);
    }

    // Forward and backward with half the gain each: |H(e^jw)|^2 of the half-gain section,
    // with zero phase.
    const auto half = halfDesign (rig);
    // Each frequency evaluates the DTFT of the N centred taps; its real part must match |H|² of
    // the half-gain design and its imaginary part must be zero.
    for (double hz : { 50.0, 300.0, 700.0, 1000.0, 1500.0, 4000.0, 12000.0, 20000.0 })
    {
        // For example, 1000 Hz gives w = 2π·1000/48000 ≈ 0.1309 rad per sample.
        const double w = test::designTwoPi * hz / rate;
        std::complex<double> sum = 0.0;
        for (int k = -n / 2; k < n / 2; ++k)
            sum += y[(size_t) ((long) centre + k)] * std::polar (1.0, -w * k);
        const double expected = std::pow (test::cascadeMagnitude (half, w), 2.0);
        EXPECT_NEAR (sum.real(), expected, expected * 1.0e-9) << hz << " Hz";
        EXPECT_NEAR (sum.imag(), 0.0, 1.0e-9) << hz << " Hz";
    }

    // At the centre frequency the squared half-gain magnitude must come to the full 12 dB: two
    // passes of +6 dB each.
    const double w0 = test::designTwoPi * 1000.0 / rate;
    EXPECT_NEAR (test::decibels (std::pow (test::cascadeMagnitude (half, w0), 2.0)), 12.0, 1.0e-9);
}

TEST (EngineLinearPhase, PreRingingReachesBackOneBlockBeforeTheImpulsesBlock)
{
    // A narrow low band rings for many thousands of samples.
    const BandSetup band { filterPeaking, 12.0f, 40.0f, 0.1f };
    // The list's block length in Low mode.
    const int n = lowBlock;
    struct Case
    {
        const char* name;
        int position;   // in its block of the list
        int preRinging; // samples of response before the impulse's delayed position
    };
    // An impulse at a block's first sample pre-rings N samples; one at its last sample pre-rings
    // 2N − 1.
    const Case cases[] = { { "first sample of a block", 0, n }, { "last sample of a block", n - 1, 2 * n - 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        setBandTo (rig, 0, band);
        prepareMode (rig, modeLow, 0, 256);

        // The impulse falls in the list's fourth block, 3N to 4N − 1, offset by the case's
        // position.
        const size_t impulse = (size_t) (3 * n + c.position);
        const auto x = impulseAt (impulse, impulse + (size_t) (2 * n) + 100);
        const auto y = rig.run (x, x, 256).first;
        // Both cases give first = 4N = 16384. For position 0, 3N + 2N − N; for position N − 1, (4N
        // − 1) + 2N − (2N − 1). The delayed block of the impulse starts at 5N, so pre-ringing
        // begins exactly one block earlier.
        const size_t first = impulse + (size_t) (2 * n) - (size_t) c.preRinging;

        // Every sample before the onset must be exactly zero, and the onset itself clearly
        // nonzero.
        for (size_t k = 0; k < first; ++k)
            ASSERT_EQ (y[k], 0.0) << "sample " << k;
        EXPECT_GT (std::abs (y[first]), 1.0e-6);
    }
}

TEST (EngineLinearPhase, AutoRunsLowInRealTimeAndBestOfflineAfterANewPrepare)
{
    EngineRig rig;
    // Auto in real time picks Low: block length 4096 and latency 2 × 4096.
    prepareMode (rig, modeAuto, 0, 512);
    EXPECT_EQ (rig.host.getLatencySamples(), 8192);
    EXPECT_EQ (rig.engine().getBlockLength(), 4096);

    // Offline, a new prepare switches Auto to 32768-sample blocks and 65536 samples of latency;
    // the latency is again twice the block length.
    rig.host.setNonRealtime (true);
    rig.prepare (rate, 512);
    EXPECT_EQ (rig.host.getLatencySamples(), 65536);
    EXPECT_EQ (rig.engine().getBlockLength(), 32768);

    // Once the mute is over, bands at their defaults pass the impulse at sample 5 unchanged,
    // exactly 65536 samples later.
    rig.runOutMute();
    const auto out = rig.run (impulseAt (5, 65536 + 100), impulseAt (5, 65536 + 100), 512);
    for (size_t k = 0; k < out.first.size(); ++k)
        ASSERT_EQ (out.first[k], k == 65536 + 5 ? 1.0 : 0.0) << k;
}

namespace
{
/** One linear-phase band and one forward-only band on the mid signal. */
void setSwitchBands (EngineRig& rig)
{
    // A linear-phase peaking band on band 0 and a forward-only low shelf on the mid signal on band
    // 3, so both paths are exercised.
    setBandTo (rig, 0, { filterPeaking, 9.0f, 800.0f, 1.5f });
    setBandTo (rig, 3, { filterLowShelf, -6.0f, 200.0f, 1.0f, 1, routingMid, false });
}
} // namespace

TEST (EngineLinearPhase, AModeSwitchMutesThenRunsLikeAFreshStartOfTheNewMode)
{
    struct Case
    {
        const char* name;
        int fromMode, fromUpsampling, toMode, toUpsampling;
        // For example, 16384 + 5000 for Medium lands 5000 samples past its second list block.
        int samplesBefore; // where in the old cycle the switch comes
    };
    // Mode values: 5 Minimum Phase, 3 Low, 2 Medium, 1 Good. The upsampling values 0, 1 and 2
    // stand for none, x2 and x4, as the case names show.
    const Case cases[] = {
        { "Minimum Phase to Linear Phase Low", 5, 0, 3, 0, 3000 },
        { "Linear Phase Medium to Low in the middle of a cycle", 2, 0, 3, 0, 16384 + 5000 },
        { "Linear Phase Low to Good x2 in the middle of a cycle", 3, 0, 1, 1, 8192 + 1000 },
        { "Linear Phase Low x4 to Medium x4 in the middle of a cycle", 3, 2, 2, 2, 8192 + 3333 },
    };
    constexpr int blockSize = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        setSwitchBands (rig);
        prepareMode (rig, c.fromMode, c.fromUpsampling, blockSize);
        const auto before = test::noise ((size_t) c.samplesBefore, 70);
        rig.run (before, before, blockSize);

        // A switch sets the mute countdown to the larger of the host block and the new latency.
        // Switching to Low with no upsampling gives max(256, 8192) = 8192.
        rig.set (entryProcessingMode, (float) c.toMode);
        rig.set (entryUpsampling, (float) c.toUpsampling);
        const int latency = rig.host.getLatencySamples();
        const int mute = rig.engine().getMuteCountdown();
        ASSERT_EQ (mute, std::max (blockSize, latency));

        // The output must reach well past the mute plus the new mode's full latency, so after-mute
        // output can be compared.
        const auto left = test::noise ((size_t) (mute + 2 * latency + 3000), 71);
        const auto right = test::noise (left.size(), 72);
        const auto out = rig.run (left, right, blockSize);

        // The same mode switched on before any audio, from Minimum Phase.
        EngineRig fresh;
        setSwitchBands (fresh);
        prepareMode (fresh, 5, c.toUpsampling, blockSize);
        fresh.set (entryProcessingMode, (float) c.toMode);
        ASSERT_EQ (fresh.engine().getMuteCountdown(), mute);
        const auto expected = fresh.run (left, right, blockSize);

        // Accumulated energy shows that the matched output is not just silence.
        double energy = 0.0;
        for (size_t k = 0; k < left.size(); ++k)
        {
            // During the mute the left output is exactly zero; on both channels every sample must
            // equal the fresh rig's bit for bit.
            if (k < (size_t) mute)
                ASSERT_EQ (out.first[k], 0.0) << "sample " << k;
            ASSERT_EQ (out.first[k], expected.first[k]) << "sample " << k;
            ASSERT_EQ (out.second[k], expected.second[k]) << "sample " << k;
            energy += out.first[k] * out.first[k];
        }
        EXPECT_GT (energy, 100.0);
    }
}

namespace
{
// The largest absolute difference between neighbouring samples in [from, to); it gives 0 when the
// range holds fewer than two samples.
double largestStep (const std::vector<double>& y, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t k = from + 1; k < to; ++k)
        step = std::max (step, std::abs (y[k] - y[k - 1]));
    return step;
}
} // namespace

TEST (EngineLinearPhase, SwitchTypeAndSlopeChangesCrossfadeWithoutClicks)
{
    struct Case
    {
        const char* name;
        BandSetup band;
        int kind;
        float to;
    };
    // Peak and shelf share gain, frequency and bandwidth, so a type change alters only the curve.
    const BandSetup peak { filterPeaking, 12.0f, 400.0f, 1.0f };
    const BandSetup shelf { filterLowShelf, 12.0f, 400.0f, 1.0f };
    // Low passes at 150 Hz with slope 1 and slope 3; the case names call these 12 and 48 dB per
    // octave.
    const BandSetup lowPass { filterLowPass, 0.0f, 150.0f, 1.0f, 1 };
    const BandSetup steepLowPass { filterLowPass, 0.0f, 150.0f, 1.0f, 3 };
    // The "switched on" case starts from a forward-only band, and every other case starts
    // linear-phase.
    const Case cases[] = {
        { "linear phase switched off", peak, kindLinearPhase, 0.0f },
        { "linear phase switched on", { filterPeaking, 12.0f, 400.0f, 1.0f, 1, 1, false }, kindLinearPhase, 1.0f },
        { "peaking to low shelf", peak, kindType, (float) filterLowShelf },
        { "low shelf to peaking", shelf, kindType, (float) filterPeaking },
        { "12 to 48 dB per octave", lowPass, kindSlope, 3.0f },
        { "48 to 12 dB per octave", steepLowPass, kindSlope, 1.0f },
    };

    const int n = lowBlock;
    // 5N + 1000 = 21480 lies 1000 samples into the list's sixth block.
    const size_t change = (size_t) (5 * n + 1000); // in the middle of a block of the list
    // The total length is 21480 + 16384 = 37864 samples.
    const size_t length = change + (size_t) (4 * n);
    std::vector<double> sine (length);
    for (size_t k = 0; k < length; ++k)
        sine[k] = 0.25 * std::sin (test::designTwoPi * 100.0 * (double) k / rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        setBandTo (rig, 0, c.band);
        prepareMode (rig, modeLow, 0, 250);

        // The signal is run in two parts so the change lands between host calls, exactly at sample
        // change.
        auto y = rig.run (std::vector<double> (sine.begin(), sine.begin() + (long) change),
                          std::vector<double> (sine.begin(), sine.begin() + (long) change), 250).first;
        rig.setBand (c.kind, 0, c.to);
        const auto after = rig.run (std::vector<double> (sine.begin() + (long) change, sine.end()),
                                    std::vector<double> (sine.begin() + (long) change, sine.end()), 250).first;
        y.insert (y.end(), after.begin(), after.end());

        // The output starts after the mute and two blocks (and its onset settles); the change
        // comes out 2N later,
        // with up to a block of reversed response before it.
        const size_t settled = (size_t) (5 * n);
        // The change reaches the output at 21480 + 8192 = 29672.
        const size_t outputOfChange = change + (size_t) (2 * n);
        // Steady before runs from 20480 to 29672 − 4096 − 1000 = 24576, leaving out the block of
        // pre-ringing.
        const double steadyBefore = largestStep (y, settled, outputOfChange - (size_t) n - 1000);
        // Steady after runs from 29672 + 4096 + 2000 = 35864 to the end, clear of the crossfade.
        const double steadyAfter = largestStep (y, outputOfChange + (size_t) n + 2000, length);
        const double whole = largestStep (y, settled, length);

        // The 100 Hz sine must pass every band here, or the click check would compare
        // near-silence.
        ASSERT_GT (steadyBefore, 1.0e-3);
        // No step anywhere may exceed 1.5 times the larger steady step.
        EXPECT_LE (whole, 1.5 * std::max (steadyBefore, steadyAfter));
    }
}

TEST (EngineLinearPhase, StretchesGiveExactlyTheResultsOfSampleBySampleProcessing)
{
    struct Case
    {
        int mode, upsampling, blockSize;
    };
    // Low with host blocks of 128, Low x4 with 100 (which does not divide 4096), and Medium x2
    // with 512.
    const Case cases[] = { { modeLow, 0, 128 }, { modeLow, 2, 100 }, { 2, 1, 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", upsampling " + juce::String (c.upsampling));
        EngineRig fast, plain;
        // The two rigs differ only in this switch and get identical settings and input.
        plain.engine().setStretchesEnabled (false);
        for (auto* rig : { &fast, &plain })
        {
            setBandTo (*rig, 0, { filterPeaking, 6.0f, 500.0f, 1.0f });
            setBandTo (*rig, 2, { filterHighPass, 0.0f, 80.0f, 1.0f, 2 });
            setBandTo (*rig, 4, { filterHighShelf, -4.0f, 5000.0f, 1.0f, 1, routingSide });
            // Band 6 is forward-only on the left channel, beside linear-phase bands on other
            // routings.
            setBandTo (*rig, 6, { filterLowShelf, 3.0f, 150.0f, 1.0f, 1, routingLeft, false });
            prepareMode (*rig, c.mode, c.upsampling, c.blockSize);
        }

        // Linear-phase, type, slope and routing crossfades and gain and frequency ramps,
        // started now and then between blocks.
        std::mt19937 gen (90);
        // For example, 14·4096/128 = 448 blocks, and 57344/100 truncates to 573 blocks.
        const int blocks = 14 * lowBlock / c.blockSize;
        for (int block = 0; block < blocks; ++block)
        {
            // A change every 23 blocks, starting at block 5.
            if (block % 23 == 5)
            {
                const int band = std::uniform_int_distribution<int> (0, 6) (gen);
                const int what = std::uniform_int_distribution<int> (0, 5) (gen);
                const int kinds[] = { kindLinearPhase, kindType, kindSlope, kindRouting, kindGain, kindFrequency };
                // Each value follows from the block number. At block 5 these are linear phase 1,
                // type 0, slope 1, routing 5, gain −1 dB and 400 Hz.
                const float values[] = { (float) (block % 2), (float) (block % 5), (float) (block % 4), (float) (block % 6),
                                         (float) (block % 13) - 6.0f, 200.0f + 40.0f * (float) (block % 50) };
                for (auto* rig : { &fast, &plain })
                    rig->setBand (kinds[what], band, values[what]);
            }
            // A different noise seed per block, with the right channel offset by 5000 so it
            // differs from the left.
            auto l = test::noise ((size_t) c.blockSize, (unsigned) block), r = test::noise ((size_t) c.blockSize, (unsigned) block + 5000);
            auto l2 = l, r2 = r;
            fast.process (l, r);
            plain.process (l2, r2);
            for (size_t k = 0; k < l.size(); ++k)
            {
                // Exact equality: stretches may not change a single bit.
                ASSERT_EQ (l[k], l2[k]) << "block " << block << ", sample " << k;
                ASSERT_EQ (r[k], r2[k]) << "block " << block << ", sample " << k;
            }
        }
    }
}

TEST (EngineLinearPhase, ReplacementsInQuickSuccessionEndLikeAFreshStartOfTheLastMode)
{
    // Mode and factor changes one block after another, in the middle of a cycle: each new list
    // starts at once from its first node, and the old one is gone.
    constexpr int blockSize = 128;
    // Pairs of (mode, upsampling), each applied before one 128-sample block, so each change
    // arrives before the previous one has finished.
    const std::pair<int, int> steps[] = { { 0, 0 }, { 3, 0 }, { 2, 1 }, { 2, 3 }, { 1, 2 }, { 3, 1 } };

    EngineRig rig;
    setSwitchBands (rig);
    prepareMode (rig, 2, 0, blockSize);
    // 2·8192 + 3000 samples in Medium first, so the first change lands inside a cycle.
    rig.run (test::noise (8192 * 2 + 3000, 73), test::noise (8192 * 2 + 3000, 74), blockSize);
    for (const auto& [mode, upsampling] : steps)
    {
        rig.set (entryProcessingMode, (float) mode);
        rig.set (entryUpsampling, (float) upsampling);
        rig.run (test::noise (blockSize, 75), test::noise (blockSize, 76), blockSize);
    }
    // The last step, Low x2, gives 8192 + 16 = 8208.
    EXPECT_EQ (rig.host.getLatencySamples(), 8192 + 16);

    // The last list started a block ago; a fresh one started then gets the same input.
    EngineRig fresh;
    setSwitchBands (fresh);
    // Minimum Phase at x2, then Low; one block of silence lines the fresh rig up with the single
    // block run after the last switch.
    prepareMode (fresh, 5, 1, blockSize);
    fresh.set (entryProcessingMode, (float) modeLinearPhaseLow);
    fresh.run (std::vector<double> (blockSize), std::vector<double> (blockSize), blockSize);

    // Four Low latencies' worth of input, compared exactly on both channels.
    const auto left = test::noise (4 * 8192, 77), right = test::noise (left.size(), 78);
    const auto out = rig.run (left, right, blockSize);
    const auto expected = fresh.run (left, right, blockSize);
    for (size_t k = 0; k < left.size(); ++k)
    {
        ASSERT_EQ (out.first[k], expected.first[k]) << "sample " << k;
        ASSERT_EQ (out.second[k], expected.second[k]) << "sample " << k;
    }
}

TEST (EngineLinearPhase, TheListStaysWithinSixtyFourMegabytesInEveryModeAndFactor)
{
    // Modes 0 to 3 are the fixed linear-phase modes Best, Good, Medium and Low, each with
    // upsampling 0 to 3.
    for (int mode = 0; mode <= 3; ++mode)
        for (int upsampling = 0; upsampling <= 3; ++upsampling)
        {
            EngineRig rig;
            prepareMode (rig, mode, upsampling, 512);
            const size_t bytes = rig.engine().getListMemoryBytes();
            EXPECT_GT (bytes, 0u);
            // 64 << 20 = 67108864 bytes.
            EXPECT_LE (bytes, (size_t) 64 << 20) << "mode " << mode << ", upsampling " << upsampling;
        }
}

TEST (EngineLinearPhase, AStillListHoldsLittleMoreThanItsAudioAndARampOnlyTheDesignsItMade)
{
    // Seven linear-phase bands at rest for three cycles, then one band's gain ramp (20 ms).
    EngineRig rig;
    // Peaking +3 dB bands at 200, 400, 600 Hz and so on, linear phase by default.
    for (int b = 0; b < numBands; ++b)
        setBandTo (rig, b, { filterPeaking, 3.0f, 200.0f * (float) (b + 1), 1.0f });
    prepareMode (rig, modeLow, 1, 512);
    // A 20 ms ramp at 48 kHz is 960 samples.
    const int rampSamples = (int) (0.02 * rate);
    // Three list blocks of noise, so three slots have been filled while at rest.
    const auto x = test::noise (3 * lowBlock, 91);
    rig.run (x, x, 512);

    const auto still = rig.engine().getListUsage();
    ASSERT_GT (still.audio, 0u);
    // Per slot a row of settings and the designs of the first and last input samples.
    const size_t stillDesigns = 3 * (2 * sizeof (DesignRow) + 2 * numBands * 5 * sizeof (double));
    EXPECT_LE (still.settings, 3 * sizeof (SettingsRow));
    EXPECT_LE (still.designs, stillDesigns);
    // At rest everything but audio must cost under a tenth of the audio.
    EXPECT_LE (still.total(), still.audio + still.audio / 10);

    // Band 4 goes to −5 dB, a change that starts a gain ramp.
    rig.setBand (kindGain, 4, -5.0f);
    rig.run (x, x, 512);
    const auto ramped = rig.engine().getListUsage();
    const size_t rampDesigns = ramped.designs - still.designs;
    // A ramp sample costs one design row and five coefficients.
    const size_t perSample = sizeof (DesignRow) + 5 * sizeof (double);
    EXPECT_EQ (ramped.settings, still.settings);
    // The growth must be within two samples of 960 per-sample designs, plus at most the rest
    // allowance.
    EXPECT_GE (rampDesigns, (size_t) (rampSamples - 2) * perSample);
    EXPECT_LE (rampDesigns, (size_t) (rampSamples + 2) * perSample + stillDesigns);
}

TEST (EngineLinearPhase, SectionCountsThatChangeDuringACrossfadeStayBounded)
{
    // A slope change while the band's coefficient crossfade already runs, then one together
    // with its linear-phase switch: snapshots then carry other section counts than the filters.
    EngineRig rig;
    // A 2 kHz low pass at slope 1, so slope changes alter its section count.
    setBandTo (rig, 0, { filterLowPass, 0.0f, 2000.0f, 1.0f, 1 });
    // Low x4 with 64-sample blocks; running out the mute first means every change acts on live
    // output.
    prepareMode (rig, modeLow, 2, 64);
    rig.runOutMute();

    const auto x = test::noise (64, 79);
    // One change in each of the first eight 64-sample blocks, so later changes arrive while
    // earlier crossfades still run.
    const struct { int kind; float value; } changes[] = {
        { kindSlope, 3.0f }, { kindSlope, 2.0f }, { kindLinearPhase, 0.0f }, { kindSlope, 0.0f },
        { kindLinearPhase, 1.0f }, { kindSlope, 3.0f }, { kindType, (float) filterPeaking }, { kindSlope, 1.0f },
    };
    double largest = 0.0;
    // 4·4096/64 = 256 blocks of the same noise.
    for (int block = 0; block < 4 * lowBlock / 64; ++block)
    {
        if (block < (int) std::size (changes))
            rig.setBand (changes[block].kind, 0, changes[block].value);
        auto l = x, r = x;
        rig.process (l, r);
        for (size_t k = 0; k < l.size(); ++k)
        {
            ASSERT_TRUE (std::isfinite (l[k]) && std::isfinite (r[k])) << "block " << block;
            largest = std::max (largest, std::abs (l[k]));
        }
    }
    // Output must stay finite and below 4 in magnitude throughout.
    EXPECT_LT (largest, 4.0);
}

TEST (EngineLinearPhase, TheOutputDoesNotDependOnTheHostsBlockSize)
{
    // Blocks far shorter and far longer than the list's blocks, which end cycles inside them.
    const auto left = test::noise (5 * 8192, 85), right = test::noise (left.size(), 86);
    std::pair<std::vector<double>, std::vector<double>> first;
    // Host blocks of 64, 1000 and 20000 against the list's 4096-sample blocks.
    for (int blockSize : { 64, 1000, 20000 })
    {
        SCOPED_TRACE (blockSize);
        EngineRig rig;
        setSwitchBands (rig);
        // Every rig is prepared for 20000-sample blocks, so the switch to Low sets the same mute,
        // max(20000, 8208) = 20000, whatever block size is then used.
        prepareMode (rig, 5, 1, 20000);
        rig.set (entryProcessingMode, (float) modeLinearPhaseLow); // the same mute for every block size
        const auto out = rig.run (left, right, blockSize);
        // The first block size sets the reference, and each later one must match it exactly.
        if (first.first.empty())
        {
            first = out;
            continue;
        }
        for (size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_EQ (out.first[k], first.first[k]) << "sample " << k;
            ASSERT_EQ (out.second[k], first.second[k]) << "sample " << k;
        }
    }
    // The final sample is nonzero, so the comparison covered real output past the mute.
    EXPECT_NE (first.first.back(), 0.0);
}
