#include "engine/BandDesign.h"
#include "BandDesignMath.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <tuple>
#include <vector>

using namespace tessaline;
using namespace tessaline::test;

namespace
{
constexpr double noEdge = std::numeric_limits<double>::quiet_NaN();
const double halfPower = 1.0 / std::sqrt (2.0);

enum class At
{
    dc,
    nyquist,
    bandFrequency
};

/** An expected magnitude of the whole cascade at one frequency. */
struct Point
{
    At at;
    double magnitude;
    double tolerance;
};

struct ResponseCase
{
    const char* name;
    double gainDb, frequencyHz, bandwidthOctaves;
    int type, slope;
    bool linearPhase;
    double rate;
    int count;
    std::vector<Point> points;
    double edgeDb; ///< peaking only: the gain at the band edges, whose prewarped distance is the bandwidth
};

double angle (const ResponseCase& c, At at)
{
    switch (at)
    {
        case At::dc: return 0.0;
        case At::nyquist: return designPi;
        case At::bandFrequency: break;
    }
    return designTwoPi * c.frequencyHz / c.rate;
}

/** The angular frequency between lo and hi at which the cascade's gain crosses targetDb. */
double crossing (const BandCoefficients& band, double lo, double hi, double targetDb)
{
    const bool aboveAtLo = decibels (cascadeMagnitude (band, lo)) > targetDb;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((decibels (cascadeMagnitude (band, mid)) > targetDb) == aboveAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

const double exactly = 1e-15;
const double closely = 1e-9;

const std::vector<ResponseCase> responseCases = {
    // Peaking: the gain at f, unit gain at DC, and the band-edge gain gB (12 -> 9, 4 -> 2, -8 -> -5;
    // a linear-phase band halves the gain first: 10 -> 5 -> 3.5, 5 -> 2.5 -> 1.25, -18 -> -9 -> -7.5).
    { "PeakPlus12", 12, 1000, 1.0, 0, 0, false, 48000, 1,
      { { At::bandFrequency, fromDecibels (12), closely }, { At::dc, 1, closely } }, 9 },
    { "PeakPlus4", 4, 250, 2.0, 0, 3, false, 44100, 1,
      { { At::bandFrequency, fromDecibels (4), closely }, { At::dc, 1, closely } }, 2 },
    { "PeakMinus8", -8, 5000, 0.5, 0, 1, false, 96000, 1,
      { { At::bandFrequency, fromDecibels (-8), closely }, { At::dc, 1, closely } }, -5 },
    { "PeakLinearPhasePlus10", 10, 1000, 1.0, 0, 0, true, 48000, 1,
      { { At::bandFrequency, fromDecibels (5), closely }, { At::dc, 1, closely } }, 3.5 },
    { "PeakLinearPhasePlus5", 5, 2000, 1.3, 0, 0, true, 48000, 1,
      { { At::bandFrequency, fromDecibels (2.5), closely } }, 1.25 },
    { "PeakLinearPhaseMinus18", -18, 300, 0.3, 0, 0, true, 88200, 1,
      { { At::bandFrequency, fromDecibels (-9), closely } }, -7.5 },
    { "PeakUpperEdgePastNyquist", 6, 15000, 3.0, 0, 0, false, 44100, 1,
      { { At::bandFrequency, fromDecibels (6), closely }, { At::dc, 1, closely } }, noEdge },
    { "PeakAtFourTimes48k", 9, 18000, 1.0, 0, 0, false, 48000 * 4, 1,
      { { At::bandFrequency, fromDecibels (9), closely }, { At::dc, 1, closely } }, 6 },

    // Shelves: the full gain on one side, none on the other, half the gain (in dB) at f.
    { "LowShelfPlus12", 12, 200, 1.0, 3, 0, false, 48000, 1,
      { { At::dc, fromDecibels (12), closely }, { At::nyquist, 1, closely }, { At::bandFrequency, fromDecibels (6), closely } }, noEdge },
    { "HighShelfMinus9", -9, 4000, 2.0, 4, 0, false, 48000, 1,
      { { At::dc, 1, closely }, { At::nyquist, fromDecibels (-9), closely }, { At::bandFrequency, fromDecibels (-4.5), closely } }, noEdge },
    { "TypeFiveIsHighShelf", 6, 8000, 1.0, 5, 2, false, 48000, 1,
      { { At::dc, 1, closely }, { At::nyquist, fromDecibels (6), closely }, { At::bandFrequency, fromDecibels (3), closely } }, noEdge },
    { "LowShelfLinearPhase", 12, 500, 1.0, 3, 0, true, 48000, 1,
      { { At::dc, fromDecibels (6), closely }, { At::bandFrequency, fromDecibels (3), closely } }, noEdge },
    { "LowShelfWidestFullBoost", 18, 100, 4.0, 3, 0, false, 48000, 1,
      { { At::dc, fromDecibels (18), closely }, { At::nyquist, 1, closely }, { At::bandFrequency, fromDecibels (9), closely } }, noEdge },
    { "HighShelfWidestFullCutAtEightTimes48k", -18, 10000, 4.0, 4, 0, false, 48000 * 8, 1,
      { { At::dc, 1, closely }, { At::nyquist, fromDecibels (-18), closely }, { At::bandFrequency, fromDecibels (-9), closely } }, noEdge },

    // Low and high pass ignore the gain. First order: exact unit gain at DC (low) or Nyquist (high).
    { "LowPassFirstOrder", 12, 1000, 1.0, 1, 0, false, 48000, 1,
      { { At::dc, 1, exactly } }, noEdge },
    { "HighPassFirstOrder", -6, 100, 1.0, 2, 0, false, 48000, 1,
      { { At::nyquist, 1, exactly }, { At::dc, 0, exactly } }, noEdge },
    // Butterworth sections: 3 dB down at f each, so 12/24/48 dB per octave are 3/6/12 dB down.
    { "LowPass12dB", 0, 18000, 1.0, 1, 1, false, 48000, 1,
      { { At::bandFrequency, halfPower, closely }, { At::dc, 1, closely }, { At::nyquist, 0, exactly } }, noEdge },
    { "LowPass24dB", 6, 1000, 1.0, 1, 2, false, 48000, 2,
      { { At::bandFrequency, 0.5, closely }, { At::dc, 1, closely }, { At::nyquist, 0, exactly } }, noEdge },
    { "LowPass48dB", 0, 5000, 1.0, 1, 3, false, 44100, 4,
      { { At::bandFrequency, 0.25, closely }, { At::dc, 1, closely }, { At::nyquist, 0, exactly } }, noEdge },
    { "LowPassOtherSlopeIs48dB", 0, 5000, 1.0, 1, 7, false, 44100, 4,
      { { At::bandFrequency, 0.25, closely } }, noEdge },
    { "HighPass12dB", 0, 30, 1.0, 2, 1, false, 48000, 1,
      { { At::bandFrequency, halfPower, closely }, { At::dc, 0, exactly }, { At::nyquist, 1, closely } }, noEdge },
    { "HighPass24dB", -12, 30, 1.0, 2, 2, false, 48000, 2,
      { { At::bandFrequency, 0.5, closely }, { At::dc, 0, exactly }, { At::nyquist, 1, closely } }, noEdge },
    { "HighPass48dB", 0, 120, 1.0, 2, 3, false, 96000, 4,
      { { At::bandFrequency, 0.25, closely }, { At::dc, 0, exactly }, { At::nyquist, 1, closely } }, noEdge },
    // 20 kHz at 44.1 kHz lies below the design's frequency limit and is designed where it is.
    { "LowPassAt20kHzOn44k1", 0, 20000, 1.0, 1, 1, false, 44100, 1,
      { { At::bandFrequency, halfPower, closely } }, noEdge },

    // Close below the Nyquist frequency of a low rate without upsampling, every design that is
    // stable there keeps its frequency: here the poles lie at radii 0.870, 0.932, 0.78 and 0.88.
    { "LowPass12dBAt15kHzOn32k", 0, 15000, 1.0, 1, 1, false, 32000, 1,
      { { At::bandFrequency, halfPower, closely }, { At::dc, 1, closely } }, noEdge },
    { "HighPass12dBAt15k5On32k", 0, 15500, 1.0, 2, 1, false, 32000, 1,
      { { At::bandFrequency, halfPower, closely }, { At::nyquist, 1, closely } }, noEdge },
    { "LowShelfAt15kHzOn32k", 12, 15000, 1.0, 3, 0, false, 32000, 1,
      { { At::dc, fromDecibels (12), closely }, { At::bandFrequency, fromDecibels (6), closely } }, noEdge },
    { "HighShelfAt15k5On32k", -12, 15500, 2.0, 4, 0, false, 32000, 1,
      { { At::nyquist, fromDecibels (-12), closely }, { At::bandFrequency, fromDecibels (-6), closely } }, noEdge },
    // A narrow peaking band there too; only wide ones need their frequency lowered.
    { "NarrowPeakAt15k5On32k", 12, 15500, 0.3, 0, 0, false, 32000, 1,
      { { At::bandFrequency, fromDecibels (12), closely }, { At::dc, 1, closely } }, noEdge },
    // A first-order pass is stable at every frequency, even above the Nyquist frequency.
    { "FirstOrderHighPassAbove8kNyquist", 0, 6000, 1.0, 2, 0, false, 8000, 1,
      { { At::nyquist, 1, exactly }, { At::dc, 0, exactly } }, noEdge },
};

void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

class BandResponse : public ::testing::TestWithParam<ResponseCase>
{
};
} // namespace

TEST_P (BandResponse, MatchesTheClosedFormResponse)
{
    const auto& c = GetParam();
    const auto band = designBand (c.gainDb, c.frequencyHz, c.bandwidthOctaves, c.type, c.slope, c.linearPhase, c.rate);

    EXPECT_EQ (band.count, c.count);
    EXPECT_LT (poleRadius (band), 1.0);

    for (const auto& p : c.points)
        EXPECT_NEAR (cascadeMagnitude (band, angle (c, p.at)), p.magnitude, p.tolerance)
            << "at " << static_cast<int> (p.at);

    if (! std::isnan (c.edgeDb))
    {
        // The band edges are where the gain is gB; their prewarped distance
        // tan(w2/2) - tan(w1/2) is the octave bandwidth mapped to the digital domain.
        const double w0 = angle (c, At::bandFrequency);
        const double w1 = crossing (band, 1e-9, w0, c.edgeDb);
        const double w2 = crossing (band, w0, designPi, c.edgeDb);
        const double bandwidth = 2.0 * std::tan (w0 / 2.0)
                                 * std::sinh (std::log (2.0) / 2.0 * c.bandwidthOctaves * w0 / std::sin (w0));
        EXPECT_NEAR ((std::tan (w2 / 2.0) - std::tan (w1 / 2.0)) / bandwidth, 1.0, 1e-8);
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, BandResponse, ::testing::ValuesIn (responseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct Inputs
{
    double gainDb, frequencyHz, bandwidthOctaves;
    int type, slope;
    bool linearPhase;
    double rate;
};

struct SameDesignCase
{
    const char* name;
    Inputs design;
    Inputs expected;
};

constexpr double lowRate = 22050.0;

const std::vector<SameDesignCase> sameDesignCases = {
    { "TypeFiveIsTypeFour", { 7, 3000, 1.5, 5, 0, false, 48000 }, { 7, 3000, 1.5, 4, 0, false, 48000 } },
    { "UnknownTypeIsHighShelf", { -7, 3000, 0.7, 9, 0, true, 48000 }, { -7, 3000, 0.7, 4, 0, true, 48000 } },
    { "NegativeTypeIsHighShelf", { 3, 90, 2.5, -1, 0, false, 96000 }, { 3, 90, 2.5, 4, 0, false, 96000 } },
    // A frequency above the design rate's limit for the band is designed at the limit.
    { "PeakAboveLimit", { 6, 20000, 1, 0, 0, false, lowRate }, { 6, designFrequencyLimit (0, 0, 1, lowRate), 1, 0, 0, false, lowRate } },
    { "WidePeakBelowNyquistAboveLimit", { -18, 10500, 4, 0, 0, false, lowRate }, { -18, designFrequencyLimit (0, 0, 4, lowRate), 4, 0, 0, false, lowRate } },
    { "LowPassAboveLimit", { 0, 20000, 1, 1, 2, false, lowRate }, { 0, designFrequencyLimit (1, 2, 1, lowRate), 1, 1, 2, false, lowRate } },
    { "HighPassAboveLimit", { 0, 16000, 1, 2, 1, false, lowRate }, { 0, designFrequencyLimit (2, 1, 1, lowRate), 1, 2, 1, false, lowRate } },
    { "ShelfAboveLimit", { -5, 19000, 3, 3, 0, false, lowRate }, { -5, designFrequencyLimit (3, 0, 3, lowRate), 3, 3, 0, false, lowRate } },
    { "HighShelfAtNyquist", { 5, 11025, 0.5, 4, 0, true, lowRate }, { 5, designFrequencyLimit (4, 0, 0.5, lowRate), 0.5, 4, 0, true, lowRate } },
};

const Inputs identityCases[] = {
    { 0.0, 1000, 1.0, 0, 0, false, 48000 },
    { 0.0, 16, 4.0, 0, 3, true, 44100 },
    { 0.0, 20000, 0.1, 0, 0, false, 8000 },
    // So close to 0 dB that 10^(g/20) is exactly 1: the formulas divide 0 by 0.
    { 1e-17, 500, 1.0, 0, 0, false, 48000 },
    { -4e-16, 12000, 2.0, 0, 0, true, 96000 },
    // Inputs that cannot be designed.
    { 6.0, 1000, 1.0, 0, 0, false, 0.0 },
    { std::numeric_limits<double>::quiet_NaN(), 1000, 1.0, 3, 0, false, 48000 },
    { 6.0, -5.0, 1.0, 4, 0, false, 48000 },
};

BandCoefficients design (const Inputs& in)
{
    return designBand (in.gainDb, in.frequencyHz, in.bandwidthOctaves, in.type, in.slope, in.linearPhase, in.rate);
}

void expectSameCoefficients (const BandCoefficients& a, const BandCoefficients& b)
{
    EXPECT_EQ (a.count, b.count);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (a.coefficients[i], b.coefficients[i]) << "coefficient " << i;
}

void PrintTo (const SameDesignCase& c, std::ostream* os) { *os << c.name; }

class SameDesign : public ::testing::TestWithParam<SameDesignCase>
{
};
} // namespace

TEST_P (SameDesign, EqualsTheExpectedDesign)
{
    expectSameCoefficients (design (GetParam().design), design (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (Designs, SameDesign, ::testing::ValuesIn (sameDesignCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (BandDesign, ZeroGainAndFormulasWithoutAnAnswerGiveTheIdentitySection)
{
    const BandCoefficients identity;
    for (const auto& in : identityCases)
        expectSameCoefficients (design (in), identity);
}

TEST (BandDesign, TinyPeakingGainsGiveTinyPeaksNotTheIdentity)
{
    // Down to the residues that a gain ramp through 0 dB leaves (-5.9e-14 dB in the middle of a
    // -6 -> +6 dB ramp), a peaking band is its own small design: finite, stable, its gain at f
    // within rounding of the asked one, and no identity section in the middle of the ramp.
    const BandCoefficients identity;
    for (const double gain : { 1e-6, 1e-9, 1e-12, 1e-13, 5.9e-14 })
        for (const double sign : { 1.0, -1.0 })
            for (const bool linearPhase : { false, true })
                for (const auto& [f, bw, rate] : { std::tuple { 1000.0, 1.0, 48000.0 }, { 60.0, 0.1, 384000.0 }, { 12000.0, 4.0, 96000.0 } })
                {
                    SCOPED_TRACE (testing::Message() << sign * gain << " dB at " << f << " Hz, " << bw << " oct, " << rate << " Hz"
                                                     << (linearPhase ? ", linear phase" : ""));
                    const auto band = designBand (sign * gain, f, bw, filterPeaking, 0, linearPhase, rate);
                    ASSERT_TRUE (allFinite (band));
                    EXPECT_LT (poleRadius (band), 1.0);
                    EXPECT_NE (band.coefficients[3], identity.coefficients[3]);
                    const double asked = linearPhase ? sign * gain / 2.0 : sign * gain;
                    EXPECT_NEAR (decibels (cascadeMagnitude (band, designTwoPi * f / rate)), asked, 1e-9);
                }
}

TEST (BandDesign, GainRampsThroughZeroStayFinite)
{
    // A linear gain ramp as the smoothers step it: repeated additions leave residues near 0 dB.
    for (const bool linearPhase : { false, true })
    {
        double gain = -1.0;
        const double step = 2.0 / 960.0;
        for (int i = 0; i < 960; ++i, gain += step)
        {
            const auto band = designBand (gain, 2500, 1.3, filterPeaking, 0, linearPhase, 48000);
            ASSERT_TRUE (allFinite (band)) << "gain " << gain;
            ASSERT_LT (poleRadius (band), 1.0) << "gain " << gain;
        }
    }
}

TEST (BandDesign, DesignsAreFiniteAndStableAcrossAllInputs)
{
    // Random inputs over the parameter ranges, with their ends drawn often, at host rates
    // from 8 kHz to 192 kHz with every upsampling factor (so design rates up to 1.536 MHz).
    const double hostRates[] = { 8000, 11025, 16000, 22050, 32000, 39999, 44100, 48000, 88200, 96000, 176400, 192000 };
    const int factors[] = { 1, 2, 4, 8 };

    std::mt19937 rng (20261216);
    auto uniform = [&rng] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); };
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    auto withEnds = [&] (double lo, double hi, double value) { const int e = pick (8); return e == 0 ? lo : (e == 1 ? hi : value); };

    for (int i = 0; i < 60000; ++i)
    {
        const double gain = withEnds (-18.0, 18.0, uniform (-18.0, 18.0));
        const double frequency = withEnds (16.0, 20000.0, 16.0 * std::pow (10.0, uniform (0.0, 3.09691)));
        const double bandwidth = withEnds (0.1, 4.0, uniform (0.1, 4.0));
        const int type = pick (6);
        const int slope = pick (4);
        const bool linearPhase = pick (2) == 1;
        const double hostRate = pick (4) == 0 ? uniform (8000.0, 192000.0) : hostRates[pick (12)];
        const double rate = hostRate * factors[pick (4)];

        const auto band = designBand (gain, frequency, bandwidth, type, slope, linearPhase, rate);
        ASSERT_TRUE (allFinite (band)) << gain << " dB, " << frequency << " Hz, " << bandwidth << " oct, type " << type
                                       << ", rate " << rate;
        ASSERT_LT (poleRadius (band), 1.0) << gain << " dB, " << frequency << " Hz, " << bandwidth << " oct, type " << type
                                           << ", rate " << rate;
        ASSERT_TRUE (band.count == 1 || band.count == 2 || band.count == 4);
    }
}

TEST (BandDesign, ShelvesBeyondTheSquareRootsZeroKeepTheirPolesInside)
{
    // Past about 4 octaves at 18 dB the radicand of Q' turns negative; the shelf keeps
    // its gains (full on one side, half at f) and its poles stay inside the unit circle.
    for (const int type : { 3, 4 })
        for (const double gain : { -36.0, -18.0, 18.0, 36.0 })
            for (const double bandwidth : { 3.9, 4.0, 4.1, 6.0, 16.0, 1000.0 })
                for (const double frequency : { 16.0, 1000.0, 15000.0 })
                {
                    const double rate = 48000 * 8;
                    const auto band = designBand (gain, frequency, bandwidth, type, 0, false, rate);
                    ASSERT_TRUE (allFinite (band));
                    EXPECT_LT (poleRadius (band), 1.0) << gain << " dB " << bandwidth << " oct " << frequency << " Hz";
                    const double full = decibels (cascadeMagnitude (band, type == 3 ? 0.0 : designPi));
                    EXPECT_NEAR (full, gain, 1e-6);
                    EXPECT_NEAR (decibels (cascadeMagnitude (band, designTwoPi * frequency / rate)), gain / 2.0, 1e-6);
                }
}

TEST (BandDesign, LowHostRatesWithoutUpsamplingStayStable)
{
    // Band frequencies above the host's Nyquist frequency: the design runs at its limit.
    for (const double rate : { 8000.0, 22050.0, 32000.0, 39999.0 })
        for (int type = 0; type < 5; ++type)
            for (const double gain : { -18.0, 18.0 })
                for (const double bandwidth : { 0.1, 4.0 })
                {
                    const auto band = designBand (gain, 20000, bandwidth, type, 1, false, rate);
                    ASSERT_TRUE (allFinite (band));
                    EXPECT_LT (poleRadius (band), 1.0) << "type " << type << " at " << rate;
                }

    for (int type = 0; type < 6; ++type)
    {
        EXPECT_LT (designFrequencyLimit (type, 1, 0.1, 22050.0), 11025.0) << type;
        // From 44.1 kHz on, no band within the parameter ranges is limited.
        EXPECT_GT (designFrequencyLimit (type, 1, 4.0, 44100.0), 20000.0) << type;
    }
    for (const int type : { (int) filterLowPass, (int) filterHighPass })
        EXPECT_EQ (designFrequencyLimit (type, 0, 1.0, 8000.0), std::numeric_limits<double>::infinity());
}

TEST (BandDesign, EveryTypeAndSlopeKeepsItsPolesInsideTheUnitCircle)
{
    // Every type and slope over the gain, bandwidth and frequency ranges, at design rates from
    // 8 kHz (no upsampling) to 1.536 MHz (192 kHz times 8), with the frequencies around each
    // rate's Nyquist frequency that lie in the band range. The poles are the roots of
    // z^2 + a1 z + a2.
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 39999, 44100, 48000, 88200, 96000,
                             176400, 192000, 352800, 384000, 768000, 1536000 };
    const double gains[] = { -18, -15, -12, -9, -6, -3, -1, -1e-5, 1e-5, 0.5, 3, 6, 9, 12, 15, 18 };
    const double bandwidths[] = { 0.1, 0.15, 0.3, 0.5, 0.8, 1.0, 1.3, 2.0, 3.0, 3.5, 4.0 };

    std::vector<double> frequencies;
    for (int i = 0; i <= 60; ++i)
        frequencies.push_back (16.0 * std::pow (10.0, 3.09691 * i / 60.0));

    int designs = 0;
    for (const double rate : rates)
    {
        auto withEdges = frequencies;
        for (const double ratio : { 0.45, 0.46, 0.47, 0.48, 0.49, 0.495, 0.499, 0.4999, 0.49999, 0.5, 0.50001, 0.51, 0.75, 1.0, 1.25 })
            if (ratio * rate >= 16.0 && ratio * rate <= 20000.0)
                withEdges.push_back (ratio * rate);

        for (int type = 0; type < 6; ++type)
            for (int slope = 0; slope < ((type == filterLowPass || type == filterHighPass) ? 4 : 1); ++slope)
                for (const bool linearPhase : { false, true })
                    for (const double gain : gains)
                        for (const double bandwidth : bandwidths)
                            for (const double frequency : withEdges)
                            {
                                const auto band = designBand (gain, frequency, bandwidth, type, slope, linearPhase, rate);
                                ++designs;
                                if (! allFinite (band) || ! (poleRadius (band) < 1.0))
                                    FAIL() << "type " << type << ", slope " << slope << (linearPhase ? ", linear phase, " : ", ")
                                           << gain << " dB, " << bandwidth << " oct, " << frequency << " Hz at " << rate
                                           << ": pole radius " << poleRadius (band);
                            }
    }
    EXPECT_GT (designs, 1000000);
}

TEST (QuorvelIIRFilter, RunsTheCascadeOfTheDesign)
{
    // The DFT of the cascade's impulse response is the closed-form response of count sections.
    const auto band = designBand (0, 2000, 1.0, filterLowPass, 3, false, 48000);
    QuorvelIIRFilter filter;
    filter.load (band, true);
    ASSERT_EQ (filter.getNumSections(), 4);

    const int length = 4096;
    std::vector<double> impulseResponse (length);
    for (int n = 0; n < length; ++n)
        impulseResponse[(size_t) n] = filter.processSample (n == 0 ? 1.0 : 0.0);
    ASSERT_LT (std::abs (impulseResponse.back()), 1e-14);

    for (const double w : { 0.0, 0.1, designTwoPi * 2000 / 48000, 1.0, 2.5 })
    {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += impulseResponse[(size_t) n] * std::polar (1.0, -w * n);
        const auto expected = cascadeResponse (band, w);
        EXPECT_NEAR (sum.real(), expected.real(), 1e-10) << "w " << w;
        EXPECT_NEAR (sum.imag(), expected.imag(), 1e-10) << "w " << w;
    }
}

TEST (QuorvelIIRFilter, CopiesContinueWhereTheOriginalStands)
{
    QuorvelIIRFilter filter;
    filter.load (designBand (9, 300, 0.5, filterPeaking, 0, false, 44100), true);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    for (int n = 0; n < 100; ++n)
        filter.processSample (sample (rng));

    QuorvelIIRFilter copy (filter);
    for (int n = 0; n < 1000; ++n)
    {
        const double x = sample (rng);
        ASSERT_EQ (copy.processSample (x), filter.processSample (x));
    }
}

TEST (QuorvelIIRFilter, SectionCountsAndLoading)
{
    QuorvelIIRFilter filter;
    filter.setNumSections (0);
    EXPECT_EQ (filter.getNumSections(), 1);

    filter.load (designBand (0, 500, 1.0, filterHighPass, 2, false, 48000), true);
    EXPECT_EQ (filter.getNumSections(), 2);
    filter.processSample (1.0);
    const double stateBefore = filter.state[1][2];
    ASSERT_NE (stateBefore, 0.0);

    // The same count changes nothing; a value-only load keeps the states; a reconfiguration clears them.
    filter.setNumSections (2);
    EXPECT_EQ (filter.state[1][2], stateBefore);
    const auto other = designBand (0, 600, 1.0, filterHighPass, 2, false, 48000);
    filter.load (other, false);
    EXPECT_EQ (filter.state[1][2], stateBefore);
    EXPECT_EQ (filter.coefficients[1][0], other.coefficients[0]);

    filter.load (designBand (0, 600, 1.0, filterHighPass, 3, false, 48000), true);
    EXPECT_EQ (filter.getNumSections(), 4);
    for (const auto& z : filter.state)
        for (const double v : z)
            EXPECT_EQ (v, 0.0);
}
