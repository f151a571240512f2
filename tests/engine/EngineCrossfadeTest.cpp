/*
 * Checks how the engine blends a band's output when its routing or type changes, sample by sample
 * and exactly, against reference filters built with designBand. OneBand sets band 0 to a +12 dB, 1
 * kHz peak, prepares minimum phase at 48 kHz, and splits two noise channels into 300 samples
 * before the change and 1000 after. Each test runs the stretch before, changes a setting, runs the
 * stretch after, and expects a linear fade over K samples with the outgoing share (K - i)/K. A
 * reference filter must have seen the same input as the engine's filter for their states to match.
 */
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "BandDesignMath.h"

#include <limits>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int preSamples = 300;
constexpr int postSamples = 1000;

/** Band 0 as a peaking band of +12 dB at 1 kHz with the given routing, prepared without
    upsampling, and the design that the engine runs for it. */
struct OneBand
{
    explicit OneBand (int routing, int type = filterPeaking)
    {
        rig.setBand (kindRouting, 0, (float) routing);
        rig.setBand (kindType, 0, (float) type);
        rig.setBand (kindGain, 0, 12.0f);
        rig.setBand (kindFrequency, 0, 1000.0f);
        rig.setBand (kindBandwidth, 0, 1.0f);
        rig.prepareMinimumPhase (rate, upsamplingOff);
        k = rig.engine().getFadeLength();
    }

    BandCoefficients design (int type) const
    {
        // The values are read back from the rig's host rather than the literals, so the reference
        // designs from what the engine sees.
        auto& p = rig.host;
        // The slope is rounded to an int, and linear phase is off to match prepareMinimumPhase.
        return designBand (p.plainValue (bandEntry (kindGain, 0)), p.plainValue (bandEntry (kindFrequency, 0)),
                           p.plainValue (bandEntry (kindBandwidth, 0)), type, juce::roundToInt (p.plainValue (bandEntry (kindSlope, 0))),
                           false, rate);
    }

    /** Runs the signal before the change through the engine and returns a filter with the
        band's current design that has run over the same left channel. */
    QuorvelIIRFilter runBefore (int type)
    {
        // The design is taken while the settings are still those the engine used for the stretch
        // before the change.
        auto filter = filterFor (design (type));
        before();
        // Running the same left samples leaves this filter in the state the engine's filter has at
        // the change.
        for (int n = 0; n < preSamples; ++n)
            filter.processSample (left[(size_t) n]);
        return filter;
    }

    static QuorvelIIRFilter filterFor (const BandCoefficients& c)
    {
        QuorvelIIRFilter f;
        f.load (c, true);
        return f;
    }

    // This is mutable so that the const design() can reach the host.
    mutable EngineRig rig;
    int k = 0;
    // Separate seeds make the channels differ, so that both mid and side are nonzero.
    const std::vector<double> left = test::noise (preSamples + postSamples, 60);
    const std::vector<double> right = test::noise (preSamples + postSamples, 61);

    std::pair<std::vector<double>, std::vector<double>> before()
    {
        return rig.run (std::vector<double> (left.begin(), left.begin() + preSamples),
                        std::vector<double> (right.begin(), right.begin() + preSamples), preSamples);
    }

    std::pair<std::vector<double>, std::vector<double>> after()
    {
        // Blocks of 256 make the 480-sample fade cross block boundaries.
        return rig.run (std::vector<double> (left.begin() + preSamples, left.end()),
                        std::vector<double> (right.begin() + preSamples, right.end()), 256);
    }
};
} // namespace

TEST (EngineCrossfade, LeftToOffFadesTheFilteredShareOutInEqualSteps)
{
    OneBand band (routingLeft);
    // At 48 kHz, 480 samples is 10 ms; the shares below assume this K.
    ASSERT_EQ (band.k, 480);
    auto filter = OneBand::filterFor (band.design (filterPeaking));

    const auto pre = band.before();
    // Before the change only the left channel is filtered, exactly as the reference filters it.
    for (int n = 0; n < preSamples; ++n)
        ASSERT_EQ (pre.first[(size_t) n], filter.processSample (band.left[(size_t) n])) << n;

    band.rig.setBand (kindRouting, 0, (float) routingOff);
    const auto out = band.after();
    for (int i = 0; i < postSamples; ++i)
    {
        const double x = band.left[(size_t) (preSamples + i)];
        double expected = x;
        // The filter keeps running through the fade. At i = 0 the output is fully filtered, at i =
        // 240 it is half filtered, and from i = K it is plain input.
        if (i < band.k)
        {
            const double unfiltered = 1.0 - (double) (band.k - i) / band.k; // 0, 1/K, ... (K-1)/K
            expected = filter.processSample (x) * (1.0 - unfiltered) + x * unfiltered;
        }
        ASSERT_EQ (out.first[(size_t) i], expected) << i;
        // The right channel is never routed, so it passes through untouched.
        ASSERT_EQ (out.second[(size_t) i], band.right[(size_t) (preSamples + i)]) << i;
    }
}

TEST (EngineCrossfade, OffToMidFadesTheCodingAndTheMidFilterIn)
{
    OneBand band (routingOff);
    auto mid = OneBand::filterFor (band.design (filterPeaking));
    band.before();

    band.rig.setBand (kindRouting, 0, (float) routingMid);
    const auto out = band.after();
    for (int i = 0; i < postSamples; ++i)
    {
        const double l = band.left[(size_t) (preSamples + i)], r = band.right[(size_t) (preSamples + i)];
        const double m = (l + r) * 0.5, s = (l - r) * 0.5;
        double expectedL, expectedR;
        // At i = 0, plain is 1, which gives a = l, b = r and filtered = l, so L = l and R = r: the
        // fade starts from the uncoded pair.
        if (i < band.k)
        {
            const double plain = (double) (band.k - i) / band.k; // share of the uncoded pair and of the unfiltered mid
            const double a = l * plain + m * (1.0 - plain);
            const double b = r * plain + s * (1.0 - plain); // never filtered
            // The mid filter runs on the blending signal a, so its state carries straight into the
            // steady part below.
            const double filtered = mid.processSample (a) * (1.0 - plain) + a * plain;
            expectedL = (filtered + b) * (1.0 - plain) + filtered * plain;
            expectedR = (filtered - b) * (1.0 - plain) + b * plain;
        }
        else
        {
            // After the fade the pair is fully mid/side coded, with only the mid filtered; L = m +
            // s and R = m - s.
            const double filtered = mid.processSample (m);
            expectedL = filtered + s;
            expectedR = filtered - s;
        }
        ASSERT_EQ (out.first[(size_t) i], expectedL) << i;
        ASSERT_EQ (out.second[(size_t) i], expectedR) << i;
    }
}

TEST (EngineCrossfade, MidToSideRunsBothFiltersOnFullyCodedSignals)
{
    OneBand band (routingMid);
    auto midFilter = OneBand::filterFor (band.design (filterPeaking));
    // Both filters come from the same design. The side filter runs none of the earlier samples, so
    // it starts from rest at the change.
    auto sideFilter = OneBand::filterFor (band.design (filterPeaking));

    const auto pre = band.before();
    for (int n = 0; n < preSamples; ++n)
    {
        const double l = band.left[(size_t) n], r = band.right[(size_t) n];
        const double filtered = midFilter.processSample ((l + r) * 0.5);
        ASSERT_EQ (pre.first[(size_t) n], filtered + (l - r) * 0.5) << n;
    }

    band.rig.setBand (kindRouting, 0, (float) routingSide);
    const auto out = band.after();
    for (int i = 0; i < postSamples; ++i)
    {
        const double l = band.left[(size_t) (preSamples + i)], r = band.right[(size_t) (preSamples + i)];
        const double m = (l + r) * 0.5, s = (l - r) * 0.5;
        double a = m, b;
        if (i < band.k)
        {
            const double midShare = (double) (band.k - i) / band.k; // falls from 1
            const double weightA = 1.0 - midShare;
            const double weightB = midShare;                         // side's filtered share 1 - c/K rises from 0
            // At i = 0 the mid is fully filtered and the side fully plain; by i = K the weights
            // have swapped.
            a = midFilter.processSample (m) * (1.0 - weightA) + m * weightA;
            b = sideFilter.processSample (s) * (1.0 - weightB) + s * weightB;
        }
        else
        {
            // After the fade the mid passes plain and the mid filter is no longer run.
            b = sideFilter.processSample (s);
        }
        ASSERT_EQ (out.first[(size_t) i], a + b) << i;
        ASSERT_EQ (out.second[(size_t) i], a - b) << i;
    }
}

TEST (EngineCrossfade, ATypeChangeCrossfadesFromTheRunningFilterToAFreshOne)
{
    OneBand band (routingStereo);
    auto oldLeft = band.runBefore (filterPeaking);

    band.rig.setBand (kindType, 0, (float) filterLowShelf);
    // The new shelf filter starts from rest, while the old peak carries the history of the samples
    // before the change.
    auto newLeft = OneBand::filterFor (band.design (filterLowShelf));
    // An empty block already starts the crossfade; its counter moves only with samples.
    juce::AudioBuffer<double> empty (2, 0);
    band.rig.engine().process (empty, false);
    const auto out = band.after();
    for (int i = 0; i < postSamples; ++i)
    {
        const double x = band.left[(size_t) (preSamples + i)];
        double expected;
        if (i < band.k)
        {
            // At i = 0 the output is the old filter only; at i = K - 1 the new filter has a share
            // of (K - 1)/K. Both filters advance on every sample.
            const double oldShare = (double) (band.k - i) / band.k;
            const double alt = oldLeft.processSample (x);
            expected = newLeft.processSample (x) * (1.0 - oldShare) + alt * oldShare;
        }
        else
        {
            expected = newLeft.processSample (x);
        }
        ASSERT_EQ (out.first[(size_t) i], expected) << i;
    }
}

TEST (EngineCrossfade, ASecondChangeDuringACrossfadeRestartsTheFiltersButNotTheCounter)
{
    OneBand band (routingStereo);
    auto oldLeft = band.runBefore (filterPeaking);

    const int firstStretch = 100;
    band.rig.setBand (kindType, 0, (float) filterLowShelf);
    auto shelf = OneBand::filterFor (band.design (filterLowShelf));
    std::vector<double> l (band.left.begin() + preSamples, band.left.begin() + preSamples + firstStretch), r = l;
    band.rig.process (l, r);
    for (int i = 0; i < firstStretch; ++i)
    {
        const double x = band.left[(size_t) (preSamples + i)];
        // Over these 100 samples the old share falls from 1 to 381/480.
        const double oldShare = (double) (band.k - i) / band.k;
        const double alt = oldLeft.processSample (x);
        ASSERT_EQ (l[(size_t) i], shelf.processSample (x) * (1.0 - oldShare) + alt * oldShare) << i;
    }

    // The running shelf becomes the outgoing filter; the fade goes on from where it stands.
    band.rig.setBand (kindType, 0, (float) filterHighShelf);
    // The copy carries the shelf's state after 100 samples, and the original peak filter drops
    // out.
    auto outgoing = shelf;
    auto incoming = OneBand::filterFor (band.design (filterHighShelf));
    const int rest = 600;
    std::vector<double> l2 (band.left.begin() + preSamples + firstStretch, band.left.begin() + preSamples + firstStretch + rest), r2 = l2;
    band.rig.process (l2, r2);
    for (int i = 0; i < rest; ++i)
    {
        const double x = band.left[(size_t) (preSamples + firstStretch + i)];
        // The counter starts at 380 and reaches 0 at i = 380, so the 600 samples cover the rest of
        // the fade plus 220 steady samples.
        const int counter = band.k - firstStretch - i;
        double expected;
        if (counter > 0)
        {
            const double oldShare = (double) counter / band.k;
            const double alt = outgoing.processSample (x);
            expected = incoming.processSample (x) * (1.0 - oldShare) + alt * oldShare;
        }
        else
        {
            expected = incoming.processSample (x);
        }
        ASSERT_EQ (l2[(size_t) i], expected) << i;
    }
}

TEST (EngineCrossfade, ATypeChangeWithARightPathChangeLeavesChannelAUnblended)
{
    // Counters d and b run, a and c do not: channel A's weight keeps its value of the block
    // start, 0, so channel A takes the new filter at once while channel B crossfades.
    OneBand band (routingStereo);
    band.before();
    band.rig.setBand (kindType, 0, (float) filterLowShelf);
    band.rig.setBand (kindRouting, 0, (float) routingLeft);
    auto shelf = OneBand::filterFor (band.design (filterLowShelf));

    const auto out = band.after();
    // From i = 0 the left channel is the fresh shelf alone, with no blend.
    for (int i = 0; i < postSamples; ++i)
        ASSERT_EQ (out.first[(size_t) i], shelf.processSample (band.left[(size_t) (preSamples + i)])) << i;
    // Only the last sample, long after the fade, is checked to be plain input.
    EXPECT_EQ (out.second.back(), band.right.back()) << "the right channel ends unfiltered";
}

