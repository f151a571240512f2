/*
 * Checks that StageProgram, which runs bands' filters as stages over a buffer of stereo pairs
 * using vectors of a chosen width, gives bit-identical results to running the band chain one pair
 * at a time. Chain designs seven bands' filters and can either be added to a program or be run per
 * pair through runBandForward. Two Chains built from one set-up start out equal, so one serves as
 * the reference and the other as the fast path. The tests cover the default width, stretches of
 * changing length, coefficient changes at given samples, and the backward and ringing flows, at
 * every width the processor supports.
 */
#include "dsp/VectorWidth.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "engine/StageProgram.h"

using namespace tessaline;

namespace
{
// Routing goes to BandPath::updateFlags; type and slope go to designBand.
struct ChainBand
{
    int routing, type, slope;
};

/** Seven bands' filters, designed once and copied for each way of running them. */
struct Chain
{
    // Bands alternate between +6 and -4 dB, centred at 300 Hz × (band number + 1) at 96 kHz. Both
    // filters of a band get the same design, and bands beyond the set-up keep their default paths
    // and filters.
    explicit Chain (const std::vector<ChainBand>& setup)
    {
        for (size_t b = 0; b < setup.size(); ++b)
        {
            path[b].updateFlags (setup[b].routing);
            const auto design = designBand (b % 2 == 0 ? 6.0 : -4.0, 300.0 * (double) (b + 1), 1.2,
                                            setup[b].type, setup[b].slope, false, 96000.0);
            filterA[b].load (design, true);
            filterB[b].load (design, true);
        }
    }

    /** A program of the seven bands, running on these filters. */
    void addTo (StageProgram& program)
    {
        program.clear();
        // All seven bands are added even when the set-up names fewer.
        for (size_t b = 0; b < 7; ++b)
            program.addBand ((int) b, path[b], filterA[b], filterB[b]);
    }

    /** One pair through the band chain, sample by sample. */
    void runChain (double& l, double& r)
    {
        // Default weights, and the same pair of filters for both halves of the four-filter set.
        const BandWeights noWeights;
        for (size_t b = 0; b < 7; ++b)
            runBandForward (l, r, path[b], noWeights, { filterA[b], filterB[b], filterA[b], filterB[b] });
    }

    std::array<BandPath, 7> path {};
    std::array<QuorvelIIRFilter, 7> filterA, filterB;
};

// Interleaves two channels into pairs; right must be at least as long as left.
std::vector<StereoSample> pairsOf (const std::vector<double>& left, const std::vector<double>& right)
{
    std::vector<StereoSample> x (left.size());
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = { left[n], right[n] };
    return x;
}

/** Runs the programs of its lifetime with vectors of one width, then goes back to the widest. */
struct ForcedWidth
{
    explicit ForcedWidth (int width) { dsp::vectorWidth::force (width); }
    ~ForcedWidth() { dsp::vectorWidth::force (0); }
};

/** The vector widths (doubles) that this processor runs. */
std::vector<int> supportedWidths()
{
    std::vector<int> widths;
    for (int w : { 2, 4, 8 })
        if (dsp::vectorWidth::isSupported (w))
            widths.push_back (w);
    return widths;
}
} // namespace

TEST (StageProgram, RunsWithTheWidestVectorsByDefault)
{
    // Width 2 must always be supported, and a forced width lasts only as long as its ForcedWidth.
    EXPECT_EQ (dsp::vectorWidth::active(), dsp::vectorWidth::widest());
    EXPECT_TRUE (dsp::vectorWidth::isSupported (2));
    {
        const ForcedWidth sse (2);
        EXPECT_EQ (dsp::vectorWidth::active(), 2);
    }
    EXPECT_EQ (dsp::vectorWidth::active(), dsp::vectorWidth::widest());
}

TEST (StageProgram, RunsExactlyLikeTheBandChainSampleBySample)
{
    const std::vector<std::vector<ChainBand>> setups = {
        { { 1, filterPeaking, 1 } },
        { { 2, filterLowPass, 2 }, { 3, filterHighPass, 3 } },
        { { 4, filterLowShelf, 1 }, { 5, filterHighShelf, 1 }, { 0, filterPeaking, 1 } },
        { { 1, filterHighPass, 1 }, { 1, filterLowShelf, 1 }, { 4, filterPeaking, 1 }, { 5, filterPeaking, 1 },
          { 2, filterPeaking, 1 }, { 3, filterHighShelf, 1 }, { 1, filterLowPass, 3 } },
    };
    const auto left = test::noise (1500, 80), right = test::noise (1500, 81);

    for (const int width : supportedWidths())
    for (size_t k = 0; k < setups.size(); ++k)
    {
        SCOPED_TRACE ("set-up " + juce::String ((int) k) + ", width " + juce::String (width));
        const ForcedWidth forced (width);
        Chain reference (setups[k]), fast (setups[k]);

        // Stretches of several lengths in a row, the states carried from one to the next.
        auto x = pairsOf (left, right);
        StageProgram program;
        fast.addTo (program);
        // Stretch lengths go 1, 4, 13, 40, 121, …, each 3 × length + 1, with the last cut to what
        // remains. The filter states carry across stretch boundaries.
        for (int start = 0, length = 1; start < (int) x.size(); start += length, length = length * 3 + 1)
            program.run (x.data() + start, std::min (length, (int) x.size() - start));

        // The reference then runs pair by pair. Every sample, and afterwards every filter state,
        // must match exactly.
        for (size_t n = 0; n < x.size(); ++n)
        {
            double l = left[n], r = right[n];
            reference.runChain (l, r);
            ASSERT_EQ (x[n].a, l) << "sample " << n;
            ASSERT_EQ (x[n].b, r) << "sample " << n;
        }
        for (size_t b = 0; b < 7; ++b)
            for (int s = 0; s < QuorvelIIRFilter::maxSections; ++s)
                for (int i = 0; i < 4; ++i)
                {
                    EXPECT_EQ (fast.filterA[b].state[s][i], reference.filterA[b].state[s][i]);
                    EXPECT_EQ (fast.filterB[b].state[s][i], reference.filterB[b].state[s][i]);
                }
    }
}

TEST (StageProgram, TakesNewDesignsAtTheirSamplesExactlyLikeTheBandChain)
{
    // Seven bands on all kinds of paths, some with several sections: eleven stages, so that
    // the last group of four runs with a passing stage.
    const std::vector<ChainBand> setup = { { 1, filterHighPass, 2 }, { 1, filterLowShelf, 1 }, { 4, filterPeaking, 1 },
                                           { 5, filterPeaking, 1 },  { 2, filterPeaking, 1 },  { 3, filterHighShelf, 1 },
                                           { 1, filterLowPass, 3 } };
    const auto left = test::noise (1200, 82), right = test::noise (1200, 83);
    constexpr int origin = 100000; // changes count down from here, as in a backward walk

    for (const int width : supportedWidths())
    for (const int spacing : { 1, 2, 3, 8 })
    {
        SCOPED_TRACE ("a change every " + juce::String (spacing) + " samples, width " + juce::String (width));
        const ForcedWidth forced (width);
        Chain reference (setup), fast (setup);

        // New designs for the same section counts; every third change leaves bands 1 and 4 out.
        std::vector<double> designs;
        std::vector<StageProgram::CoefficientChange> changes;
        // One change every spacing samples: 1200 changes for a spacing of 1, 150 for a spacing of
        // 8.
        const int numChanges = (int) left.size() / spacing;
        // 35 doubles per change: five coefficients for each of the seven bands, read back as
        // designs + 5 × b.
        designs.reserve ((size_t) numChanges * 35);
        for (int c = 0; c < numChanges; ++c)
            for (size_t b = 0; b < 7; ++b)
            {
                const auto d = designBand (b % 2 == 0 ? 6.0 - 0.01 * c : -4.0 + 0.01 * c, 300.0 * (double) (b + 1) + c, 1.2,
                                           setup[b].type, setup[b].slope, false, 96000.0);
                designs.insert (designs.end(), d.coefficients, d.coefficients + 5);
            }
        for (int c = 0; c < numChanges; ++c)
            changes.push_back ({ origin - (c * spacing + 1), c % 3 == 2 ? 0x6du : 0x7fu, designs.data() + 35 * c });

        auto x = pairsOf (left, right);
        StageProgram program;
        fast.addTo (program);
        auto next = changes.begin();
        // Stretch lengths go 5, 13, 29, 61, …, each 2 × length + 3.
        for (int start = 0, length = 5; start < (int) x.size(); start += length, length = length * 2 + 3)
        {
            const int n = std::min (length, (int) x.size() - start);
            auto first = next;
            // Collects every change whose position falls before this stretch's end. The program
            // receives origin − start so it can place them inside the stretch.
            while (next != changes.end() && origin - next->sample < start + n)
                ++next;
            program.run (x.data() + start, n, &*first, (int) (next - first), origin - start);
        }

        auto change = changes.begin();
        for (size_t n = 0; n < x.size(); ++n)
        {
            // The reference loads a change just before the pair at its position, only for bands
            // whose mask bit is set, and keeps each filter's section count.
            if (change != changes.end() && origin - change->sample == (int) n)
            {
                for (size_t b = 0; b < 7; ++b)
                    if ((change->mask & (1u << b)) != 0)
                        for (auto* f : { &reference.filterA[b], &reference.filterB[b] })
                            f->loadResizing (change->designs + 5 * b, f->getNumSections());
                ++change;
            }
            double l = left[n], r = right[n];
            reference.runChain (l, r);
            ASSERT_EQ (x[n].a, l) << "sample " << n;
            ASSERT_EQ (x[n].b, r) << "sample " << n;
        }
    }
}

TEST (StageProgram, RunsBackwardThroughItsBufferAndRingsFromSilence)
{
    // Eleven stages in several groups: backward, the pairs are taken from the buffer's end to
    // its start; ringing, from silence, whatever the buffer held, its stretches run on from
    // the states the backward run left.
    const std::vector<ChainBand> setup = { { 1, filterHighPass, 2 }, { 1, filterLowShelf, 1 }, { 4, filterPeaking, 1 },
                                           { 5, filterPeaking, 1 },  { 2, filterPeaking, 1 },  { 3, filterHighShelf, 1 },
                                           { 1, filterLowPass, 3 } };
    const auto left = test::noise (900, 84), right = test::noise (900, 85);

    for (const int width : supportedWidths())
    {
        SCOPED_TRACE ("width " + juce::String (width));
        const ForcedWidth forced (width);
        Chain reference (setup), fast (setup);
        StageProgram program;
        fast.addTo (program);

        auto x = pairsOf (left, right);
        auto ringing = pairsOf (test::noise (900, 86), test::noise (900, 87)); // overwritten
        const int n = (int) x.size();
        // Backward stretches end at top and grow 1, 3, 7, 15, …; the ringing stretches below grow
        // 5, 17, 53, ….
        for (int top = n - 1, length = 1; top >= 0; top -= length, length = length * 2 + 1)
            program.run (x.data() + top, std::min (length, top + 1), nullptr, 0, 0, StageProgram::Flow::backward);
        for (int top = n - 1, length = 5; top >= 0; top -= length, length = length * 3 + 2)
            program.run (ringing.data() + top, std::min (length, top + 1), nullptr, 0, 0, StageProgram::Flow::ringing);

        // The reference runs the same pairs from last to first. The silence loop that follows
        // continues from the states this pass leaves, just as the program's ringing run did.
        for (int k = n - 1; k >= 0; --k)
        {
            double l = left[(size_t) k], r = right[(size_t) k];
            reference.runChain (l, r);
            ASSERT_EQ (x[(size_t) k].a, l) << "pair " << k;
            ASSERT_EQ (x[(size_t) k].b, r) << "pair " << k;
        }
        for (int k = n - 1; k >= 0; --k)
        {
            // With zero input, the reference output is the filters' ringing alone.
            double l = 0.0, r = 0.0;
            reference.runChain (l, r);
            ASSERT_EQ (ringing[(size_t) k].a, l) << "pair " << k;
            ASSERT_EQ (ringing[(size_t) k].b, r) << "pair " << k;
        }
    }
}
