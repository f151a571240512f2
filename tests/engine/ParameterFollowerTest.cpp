/*
 * Checks that the engine's parameter follower moves the output gain, band gain and band frequency
 * the way JUCE linear smoothers step, loading one new band design per sample while a ramp runs.
 * Each test builds an EngineRig, changes parameters through its host and processes. It then
 * compares the output samples or the settled band coefficients with a reference computed here. The
 * reference is a ramp stepped by hand, a QuorvelIIRFilter reloaded every sample, or designBand
 * called with the expected gain. Other cases check which filter types jump instead of ramping, how
 * several changes made between two blocks combine, and that a ramp through 0 dB still runs its own
 * designs.
 */
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "BandDesignMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tessaline;
using tessaline::test::EngineRig;

// With an input of all ones, each output sample is the output multiplier itself, so the ramp can
// be read straight off the left channel.
TEST (ParameterFollower, OutputGainRampsLikeAJuceLinearSmoother)
{
    EngineRig rig;
    rig.prepareMinimumPhase (44100.0, 0);
    const int steps = 882; // floor (0.02 * 44100)

    rig.set (entryVolGain, 6.0f);
    const double target = rig.host.plainValue (entryVolGain);
    std::vector<double> l (1500, 1.0), r (1500, 1.0);
    rig.process (l, r);

    // JUCE's stepping: a constant step, the target itself on the last step.
    double value = 0.0;
    // The ramp starts from 0, so each step is target / 882. On the last step (i = 881) the value
    // is set to the target exactly, so the summed steps cannot leave it a rounding error short.
    const double step = target / steps;
    for (int i = 0; i < 1500; ++i)
    {
        if (i < steps)
            value = i == steps - 1 ? target : value + step;
        // Exact equality holds only if the engine adds the same step in the same order. Samples
        // past the ramp must keep the target value.
        ASSERT_EQ (l[(size_t) i], std::exp (value * 0.115129254)) << i;
    }

    // The same target again starts no new ramp.
    rig.renotify (entryVolGain);
    // Refilled with ones, so the first sample again shows the multiplier alone.
    std::fill (l.begin(), l.end(), 1.0);
    rig.process (l, r);
    EXPECT_EQ (l.front(), std::exp (target * 0.115129254));
}

// Gain ramps in equal linear steps from 0 to g1, and frequency in equal ratios from f0 to f1, both
// over 882 samples. Every output sample is checked against a reference filter loaded with that
// sample's design.
TEST (ParameterFollower, GainAndFrequencyRampLikeJuceSmoothersOneDesignPerSample)
{
    EngineRig rig;
    rig.setBand (kindRouting, 0, (float) routingStereo);
    rig.setBand (kindType, 0, (float) filterPeaking);
    rig.setBand (kindFrequency, 0, 1000.0f);
    rig.setBand (kindBandwidth, 0, 1.0f);
    rig.prepareMinimumPhase (44100.0, upsamplingOff);
    const int steps = 882;

    auto& p = rig.host;
    // Targets are read back through plainValue, so the reference uses the values the engine works
    // with, not the floats that were set.
    const double f0 = p.plainValue (bandEntry (kindFrequency, 0));
    const double bw = p.plainValue (bandEntry (kindBandwidth, 0));
    rig.setBand (kindGain, 0, 6.0f);
    rig.setBand (kindFrequency, 0, 2000.0f);
    const double g1 = p.plainValue (bandEntry (kindGain, 0));
    const double f1 = p.plainValue (bandEntry (kindFrequency, 0));

    const auto x = test::noise (1200, 70);
    const auto out = rig.run (x, x, 300);

    QuorvelIIRFilter reference;
    double g = 0.0, f = f0;
    const double gainStep = g1 / steps;
    // Each frequency step is a constant ratio with freqStep^882 = f1 / f0; for a move from 1000 to
    // 2000 Hz that is 2^(1/882) per sample. It too is replaced by f1 on the last step.
    const double freqStep = std::exp ((std::log (f1) - std::log (f0)) / steps);
    for (int i = 0; i < (int) x.size(); ++i)
    {
        if (i < steps)
        {
            g = i == steps - 1 ? g1 : g + gainStep;
            f = i == steps - 1 ? f1 : f * freqStep;
        }
        // The reference takes a fresh design on every sample, including after the ramp, where it
        // repeats the target design.
        reference.load (designBand (g, f, bw, filterPeaking, 1, false, 44100.0), false);
        ASSERT_EQ (out.first[(size_t) i], reference.processSample (x[(size_t) i])) << i;
    }

    // Once the ramps are over, band 0's stored coefficients must equal a fresh design of the two
    // targets, bit for bit.
    const auto& settled = rig.engine().getBandCoefficients (0);
    const auto target = designBand (g1, f1, bw, filterPeaking, 1, false, 44100.0);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ (settled.coefficients[c], target.coefficients[c]);
}

// Low-pass and high-pass gain changes must land at once, while a peaking gain ramps. The band is
// switched to peaking afterwards so that its stored design shows the gain in use.
TEST (ParameterFollower, ALowpassGainJumpsWhereAPeakingGainRamps)
{
    for (const int type : { filterLowPass, filterHighPass, filterPeaking })
    {
        SCOPED_TRACE (type);
        EngineRig rig;
        rig.setBand (kindRouting, 2, (float) routingStereo);
        rig.setBand (kindType, 2, (float) type);
        rig.prepareMinimumPhase (48000.0, upsamplingOff);

        rig.setBand (kindGain, 2, 12.0f);
        std::vector<double> l (1, 0.0), r (1, 0.0);
        rig.process (l, r);
        // A peaking design shows the gain it was made with.
        rig.setBand (kindType, 2, (float) filterPeaking);
        rig.process (l, r);

        auto& p = rig.host;
        const double target = p.plainValue (bandEntry (kindGain, 2));
        const bool jumps = type != filterPeaking;
        // 960 is 0.02 × 48000, the ramp length at this rate.
        const double steps = 960.0;
        // Two one-sample blocks have run, so a ramping gain has moved two steps, 2 × target / 960,
        // while a jumped gain already sits at the target.
        const double expectedGain = jumps ? target : 2.0 * (target / steps);
        const auto expected = designBand (expectedGain, p.plainValue (bandEntry (kindFrequency, 2)),
                                          p.plainValue (bandEntry (kindBandwidth, 2)), filterPeaking,
                                          juce::roundToInt (p.plainValue (bandEntry (kindSlope, 2))), false, 48000.0);
        for (int c = 0; c < 5; ++c)
            EXPECT_DOUBLE_EQ (rig.engine().getBandCoefficients (2).coefficients[c], expected.coefficients[c]) << c;
    }
}

TEST (ParameterFollower, GainChangesBetweenTwoBlocksAddUpInTheOrderTheyCame)
{
    // Band 0 starts as a high pass, whose gain jumps; each case ends with a peaking band, whose
    // design at the next block start (one smoother step) shows the gain it was made with.
    struct Change
    {
        int type;
        float gainDb; ///< NaN: no gain change
    };
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
        // The gain in dB that the band's magnitude at 16 Hz must show after the follower has taken
        // one step.
        double expectedGainDb;
    };
    const double steps = 960.0;
    // A NaN gain marks a change of type alone.
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "a jump, then a ramp, ramps from the jumped value",
          { { filterHighPass, 12.0f }, { filterPeaking, 6.0f } }, 12.0 + (6.0 - 12.0) / steps },
        { "a jump, then two ramps, ramps from the jumped value to the last",
          { { filterHighPass, 12.0f }, { filterPeaking, 6.0f }, { filterPeaking, 3.0f } }, 12.0 + (3.0 - 12.0) / steps },
        { "a ramp, then a jump: the jump stands",
          { { filterPeaking, 6.0f }, { filterLowPass, 12.0f }, { filterPeaking, none } }, 12.0 },
        { "two ramps: the last target",
          { { filterPeaking, 3.0f }, { filterPeaking, 9.0f } }, 9.0 / steps },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.setBand (kindRouting, 0, (float) routingStereo);
        rig.setBand (kindType, 0, (float) filterHighPass);
        rig.setBand (kindFrequency, 0, 16.0f);
        rig.prepareMinimumPhase (48000.0, upsamplingOff);

        // Every change lands before any block runs, so the follower receives them all in this
        // order within one gap between blocks.
        for (const auto& change : c.changes)
        {
            rig.setBand (kindType, 0, (float) change.type);
            if (! std::isnan (change.gainDb))
                rig.setBand (kindGain, 0, change.gainDb);
        }
        std::vector<double> l, r;
        rig.process (l, r); // a block of no samples still starts the type change

        const auto& band = rig.engine().getBandCoefficients (0);
        // The magnitude is measured at the band's own 16 Hz, where the final peaking design shows
        // the gain it was made with.
        const double w0 = test::designTwoPi * 16.0 / 48000.0;
        EXPECT_NEAR (test::decibels (test::cascadeMagnitude (band, w0)), c.expectedGainDb, 1e-9);
    }
}
TEST (ParameterFollower, AGainRampThroughZeroDecibelsRunsEachOfItsOwnDesigns)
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
        rig.set (entryProcessingMode, (float) modeMinimumPhase);
        rig.set (entryUpsampling, (float) upsamplingOff);
        for (int b = 0; b < Algo::numBands; ++b)
            rig.setBand (kindRouting, b, 0.0f);
        rig.setBand (kindType, 0, (float) filterPeaking);
        rig.setBand (kindFrequency, 0, 2500.0f);
        rig.setBand (kindBandwidth, 0, 1.3f);
        rig.setBand (kindGain, 0, -6.0f);
        rig.setBand (kindRouting, 0, 1.0f);
        rig.prepare (rate, 512);
        rig.runOutMute();

        const double f = rig.host.plainValue (bandEntry (kindFrequency, 0));
        const double bw = rig.host.plainValue (bandEntry (kindBandwidth, 0));
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain;
        // A JUCE linear smoother with the engine's ramp length, floor(0.02 × rate): 882 samples at
        // 44.1 kHz, 960 at 48 kHz. It supplies the reference gain on each sample.
        gain.reset ((int) std::floor (0.02 * rate));
        gain.setCurrentAndTargetValue (rig.host.plainValue (bandEntry (kindGain, 0)));

        int substituted = 0;
        const auto rampDesign = [&] (double g)
        {
            auto design = designBand (g, f, bw, filterPeaking, 0, false, rate);
            const BandCoefficients identity;
            // A design equal to a default BandCoefficients for a gain other than 0 is counted and
            // swapped for a ±1e-5 dB peak; the test requires that count to stay at zero.
            if (g != 0.0 && std::equal (design.coefficients, design.coefficients + 5, identity.coefficients))
            {
                design = designBand (std::copysign (1e-5, g), f, bw, filterPeaking, 0, false, rate);
                ++substituted;
            }
            return design;
        };

        QuorvelIIRFilter left, right;
        // Both reference filters start from the rig's starting gain of -6 dB.
        left.load (designBand (gain.getCurrentValue(), f, bw, filterPeaking, 0, false, rate), true);
        right.load (designBand (gain.getCurrentValue(), f, bw, filterPeaking, 0, false, rate), true);
        const auto inL = test::noise (4096, 31, 0.1), inR = test::noise (4096, 32, 0.1);

        bool passedZero = false;
        for (size_t start = 0; start < inL.size(); start += 512)
        {
            // The target moves to +6 dB before the third block, at sample 1024, the same point
            // where the rig receives the change.
            if (start == 1024)
            {
                rig.setBand (kindGain, 0, 6.0f);
                gain.setTargetValue (rig.host.plainValue (bandEntry (kindGain, 0)));
            }
            std::vector<double> l (inL.begin() + (long) start, inL.begin() + (long) start + 512);
            std::vector<double> r (inR.begin() + (long) start, inR.begin() + (long) start + 512);
            rig.process (l, r);
            for (size_t i = 0; i < 512; ++i)
            {
                // Designs are loaded only while the smoother moves; after it settles, the last
                // design stays in place.
                if (gain.isSmoothing())
                {
                    const auto design = rampDesign (gain.getNextValue());
                    // Set once any step comes within 1e-12 of 0 dB, so the test proves that the
                    // ramp reached the region under test.
                    passedZero = passedZero || std::abs (gain.getCurrentValue()) < 1e-12;
                    left.load (design, false);
                    right.load (design, false);
                }
                ASSERT_NEAR (l[i], left.processSample (inL[start + i]), 1e-6) << "sample " << start + i;
                ASSERT_NEAR (r[i], right.processSample (inR[start + i]), 1e-6) << "sample " << start + i;
            }
        }
        EXPECT_TRUE (passedZero) << "the ramp never came near 0 dB";
        EXPECT_EQ (substituted, 0) << "the design gave the identity section for a gain other than 0 dB";
    }
}
