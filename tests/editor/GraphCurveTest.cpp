/*
 * Checks the Graph's per-band magnitude curves against the engine's band designs and closed-form
 * responses, and how the curves sum into group paths and place handles under zoom. GraphFixture
 * supplies the graph and a cache of parameter values: setBand writes a band into the cache, and
 * the tests read the result per pixel column through getBandCurve, curveAt and columnFrequency.
 * Comparisons are in dB at sampled columns. Edge cases cover inactive bands, zoom zero, a display
 * too narrow for any column, and shelves whose radicand falls near or below zero.
 */
#include "GraphTestSupport.h"
#include "engine/BandDesign.h"

#include <cmath>
#include <complex>

namespace tessaline
{
namespace
{

using test::BandValues;
using test::GraphFixture;

// High enough that the bilinear designs match the analog prototypes to a few thousandths
// of a dB across the audio band.
constexpr double designRate = 3072000.0;

/** |H(e^jw)| of a designed band's cascade, in dB. */
double designedDb (const BandCoefficients& band, double frequencyHz, double rate)
{
    // w is the angular frequency in radians per sample.
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / rate;
    // z1 = e^-jw and z2 = e^-2jw, the delays of a biquad section.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const double* c = band.coefficients;
    // One section's magnitude, with coefficients numerator b0, b1, b2 then denominator a1, a2, and
    // a0 normalised to 1.
    const double m = std::abs ((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2));
    // The band is count identical sections in cascade, so its dB scale by count: three sections of
    // -4 dB give -12 dB.
    return 20.0 * band.count * std::log10 (m);
}

struct DesignCase
{
    const char* what;
    BandValues band;
    double designFrequencyFactor; ///< the display moves the steep highpass corners
    int powerOfDesign;            ///< a linear-phase pass band runs forward and backward
};

const DesignCase designCases[] = {
    { "peaking +9 dB", { 0, 1000.0, 9.0, 1.0 }, 1.0, 1 },
    { "peaking -4 dB, 2 octaves", { 0, 300.0, -4.0, 2.0 }, 1.0, 1 },
    { "peaking +3 dB, narrow", { 0, 2500.0, 3.0, 0.3 }, 1.0, 1 },
    { "peaking -15 dB", { 0, 150.0, -15.0, 0.7 }, 1.0, 1 },
    { "low shelf +6 dB", { 3, 200.0, 6.0, 1.0 }, 1.0, 1 },
    { "high shelf -8 dB", { 4, 4000.0, -8.0, 1.5 }, 1.0, 1 },
    { "type 5 is a high shelf", { 5, 700.0, 5.0, 1.0 }, 1.0, 1 },
    { "lowpass 12 dB/oct", { 1, 1000.0, 0.0, 1.0, 1 }, 1.0, 1 },
    { "lowpass 24 dB/oct", { 1, 1000.0, 0.0, 1.0, 2 }, 1.0, 1 },
    { "lowpass 48 dB/oct", { 1, 2000.0, 0.0, 1.0, 3 }, 1.0, 1 },
    { "lowpass 12 dB/oct, linear phase", { 1, 1000.0, 0.0, 1.0, 1, 1, true }, 1.0, 2 },
    { "highpass 12 dB/oct", { 2, 500.0, 0.0, 1.0, 1 }, 1.0, 1 },
    { "highpass 24 dB/oct", { 2, 1000.0, 0.0, 1.0, 2 }, 0.8, 1 },
    { "highpass 48 dB/oct", { 2, 1000.0, 0.0, 1.0, 3 }, 0.67, 1 },
};

class GraphDesignTest : public GraphFixture, public ::testing::WithParamInterface<DesignCase> {};

TEST_P (GraphDesignTest, CurveFollowsTheDesignedBandsMagnitude)
{
    const auto& c = GetParam();
    setBand (3, c.band);

    // The engine designs from the same cached values the display reads.
    const auto designed = designBand (cache.gain[3], cache.freq[3] * c.designFrequencyFactor, cache.bw[3],
                                      cache.type[3], cache.slope[3], false, designRate);

    int compared = 0;
    // Every 17th column up to 8 kHz; the break ends the loop at the first column above it.
    for (int column = 0; column < graph->getNumColumns(); column += 17)
    {
        const double f = graph->columnFrequency (column);
        if (f > 8000.0)
            break;
        const double expected = c.powerOfDesign * designedDb (designed, f, designRate);
        // The tolerance grows with the level: 0.02 dB at 0 dB, 0.08 dB at -60 dB.
        EXPECT_NEAR (graph->getBandCurve (3, column), expected, 0.02 + 1e-3 * std::abs (expected))
            << c.what << " at " << f << " Hz";
        ++compared;
    }
    // More than ten columns must be compared, so the 8 kHz cut cannot leave the check nearly
    // empty.
    EXPECT_GT (compared, 10);
}

INSTANTIATE_TEST_SUITE_P (Bands, GraphDesignTest, ::testing::ValuesIn (designCases),
                          [] (const auto& info)
                          {
                              std::string name;
                              // Test names may hold only letters, digits and underscores; the
                              // index keeps names unique when two descriptions map to the same
                              // string.
                              for (const char* c = info.param.what; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name + "_" + std::to_string (info.index);
                          });

TEST_F (GraphFixture, FirstOrderLowpassAndHighpassAreTheOnePoleSections)
{
    // A slope of 0 gives first-order sections: |H|^2 is 1 / (1 + r^2) for the lowpass and r^2 / (1
    // + r^2) for the highpass, both -3.01 dB at r = 1.
    setBand (0, { 1, 1000.0, 0.0, 1.0, 0 });
    setBand (1, { 2, 1000.0, 0.0, 1.0, 0 });
    for (int column = 0; column < graph->getNumColumns(); column += 23)
    {
        const double r = graph->columnFrequency (column) / cache.freq[0];
        EXPECT_NEAR (graph->getBandCurve (0, column), -10.0 * std::log10 (1.0 + r * r), 1e-3);
        EXPECT_NEAR (graph->getBandCurve (1, column), 10.0 * std::log10 (r * r / (1.0 + r * r)), 1e-3);
    }
}

struct CornerCase
{
    BandValues band;
    double atHz;
    double expectedDb;
};

class GraphCornerTest : public GraphFixture, public ::testing::WithParamInterface<CornerCase> {};

TEST_P (GraphCornerTest, SteepSlopesMeetTheirCorners)
{
    const auto& c = GetParam();
    setBand (2, c.band);
    EXPECT_NEAR (curveAt (2, c.atHz), c.expectedDb, 0.05);
}

// Steeper slopes cascade sections meeting at the corner: 24 dB/oct reads -6.02 dB and 48 dB/oct
// -12.04 dB, with highpass corners at 0.8 and 0.67 of the frequency; shelves reach full gain far
// from the corner and half of it at the corner.
INSTANTIATE_TEST_SUITE_P (Corners, GraphCornerTest, ::testing::Values (
    CornerCase { { 1, 1000.0, 0.0, 1.0, 2 }, 1000.0, -6.02 },
    CornerCase { { 1, 1000.0, 0.0, 1.0, 3 }, 1000.0, -12.04 },
    CornerCase { { 2, 1000.0, 0.0, 1.0, 2 }, 800.0, -6.02 },
    CornerCase { { 2, 1000.0, 0.0, 1.0, 3 }, 670.0, -12.04 },
    CornerCase { { 0, 1000.0, 9.0, 1.0 }, 1000.0, 9.0 },
    CornerCase { { 3, 500.0, 6.0, 1.0 }, 16.0, 6.0 },
    CornerCase { { 3, 500.0, 6.0, 1.0 }, 500.0, 3.0 },
    CornerCase { { 4, 600.0, -6.0, 1.0 }, 20000.0, -6.0 },
    CornerCase { { 4, 600.0, -6.0, 1.0 }, 600.0, -3.0 }),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

// Linear phase doubles the dB of a lowpass band (it runs forward and backward) but leaves a
// peaking band's curve exactly equal to the minimum-phase one.
TEST_F (GraphFixture, LinearPhaseDoublesALowpassAttenuationOnly)
{
    setBand (0, { 1, 1000.0, 0.0, 1.0, 2 });
    setBand (1, { 1, 1000.0, 0.0, 1.0, 2, 1, true });
    setBand (2, { 0, 1000.0, 6.0, 1.0 });
    setBand (3, { 0, 1000.0, 6.0, 1.0, 0, 1, true });
    for (int column = 0; column < graph->getNumColumns(); column += 29)
    {
        // Absolute tolerance of 0.001 dB plus a small relative term for the deep attenuation of
        // the doubled curve.
        EXPECT_NEAR (graph->getBandCurve (1, column), 2.0f * graph->getBandCurve (0, column), 1e-3f + 1e-5f * std::abs (graph->getBandCurve (1, column)));
        EXPECT_EQ (graph->getBandCurve (3, column), graph->getBandCurve (2, column));
    }
}

TEST_F (GraphFixture, InactiveBandsContributeNothing)
{
    // A 0 dB peak, and a band whose group field is 0, must contribute exactly zero, not merely
    // close to it.
    setBand (0, { 0, 1000.0, 0.0, 1.0 });
    setBand (1, { 0, 1000.0, 9.0, 1.0, 0, 0 });
    for (int column = 0; column < graph->getNumColumns(); column += 13)
    {
        EXPECT_EQ (graph->getBandCurve (0, column), 0.0f);
        EXPECT_EQ (graph->getBandCurve (1, column), 0.0f);
    }

    // 0 -> 1 dB designs anew: the peak reads 1 dB.
    setBand (0, { 0, 1000.0, 1.0, 1.0 });
    // Raising the gain from 0 to 1 dB must trigger a new design rather than keep the zero curve.
    EXPECT_NEAR (curveAt (0, 1000.0), 1.0, 0.01);

    // Back at 0 dB the band contributes nothing again.
    setBand (0, { 0, 1000.0, 0.0, 1.0 });
    EXPECT_EQ (graph->getBandCurve (0, columnBelow (1000.0)), 0.0f);
}

TEST_F (GraphFixture, GroupsSumTheirBandsAndPathsFollowTheZoom)
{
    // Bands 0 and 1 sum into the LR path, band 2 feeds L, band 3 feeds S, and nothing feeds R,
    // which stays on the centre line.
    setBand (0, { 0, 1000.0, 6.0, 1.0, 0, 1 });
    setBand (1, { 0, 1000.0, 3.0, 1.0, 0, 1 });
    setBand (2, { 0, 100.0, -6.0, 1.0, 0, 2 });
    setBand (3, { 0, 5000.0, 9.0, 1.0, 0, 5 });

    for (float zoom : { 1.0f, 2.0f, 4.0f })
    {
        setEntry (entryResol, zoom);
        graph->renderBackground();
        graph->updateCurves (255);

        const auto lr = test::pathPoints (graph->getLinePath (Graph::groupLR));
        const auto l = test::pathPoints (graph->getLinePath (Graph::groupL));
        const auto r = test::pathPoints (graph->getLinePath (Graph::groupR));
        const auto s = test::pathPoints (graph->getLinePath (Graph::groupS));
        const int n = graph->getNumColumns();
        // One point per column plus three more: the start at (0, cy), a lead-out 5 px to the
        // right, and the end at (width + 5, cy); column c is point c + 1.
        ASSERT_EQ ((int) lr.size(), n + 3);

        const float cy = (float) graph->getCentreY();
        // Pixels per dB are scaled by the zoom, so zoom 2 draws each curve twice as tall.
        const float scale = graph->getPixelsPerDb() * zoom;
        for (int column = 0; column < n; column += 37)
        {
            const auto i = (size_t) column + 1;
            // Columns start at x = 32, the graph's left margin.
            EXPECT_EQ (lr[i].x, (float) (32 + column));
            EXPECT_FLOAT_EQ (lr[i].y, cy - (graph->getBandCurve (0, column) + graph->getBandCurve (1, column)) * scale);
            EXPECT_FLOAT_EQ (l[i].y, cy - graph->getBandCurve (2, column) * scale);
            EXPECT_FLOAT_EQ (r[i].y, cy);
            EXPECT_FLOAT_EQ (s[i].y, cy - graph->getBandCurve (3, column) * scale);
        }

        // Start at the left edge on the 0 dB line; run 5 pixels on and down to the right edge.
        EXPECT_EQ (lr.front(), juce::Point<float> (0.0f, cy));
        EXPECT_EQ (lr[(size_t) n + 1], juce::Point<float> (lr[(size_t) n].x + 5.0f, lr[(size_t) n].y));
        EXPECT_EQ (lr.back(), juce::Point<float> ((float) (width + 5), cy));
    }
}

TEST_F (GraphFixture, HandlesSitAtTheBandsFrequencyAndGain)
{
    setBand (4, { 0, 1000.0, 6.0, 1.0 });
    setBand (5, { 1, 5000.0, 9.0, 1.0, 2 });

    for (float zoom : { 1.0f, 2.0f })
    {
        setEntry (entryResol, zoom);
        graph->updateCurves (255);
        for (int b : { 4, 5 })
        {
            // Decades above 16 Hz divided by decades per pixel, truncated: 1000 Hz lies log10
            // (1000 / 16), about 1.80 decades, right of the margin.
            const double x = (std::log10 (cache.freq[(size_t) b]) - std::log10 (16.0)) / graph->getDecadesPerPixel();
            EXPECT_EQ (graph->getHandleX (b), 32 + (int) x);
            // The handle rises above the centre by gain times pixels per dB times zoom, truncated
            // to int.
            EXPECT_EQ (graph->getHandleY (b), graph->getCentreY() - (int) (graph->getPixelsPerDb() * zoom * cache.gain[(size_t) b]));
        }
    }
}

TEST_F (GraphFixture, ZoomZeroDrawsAsZoomOne)
{
    setBand (0, { 0, 1000.0, 12.0, 1.0 });
    const auto atOne = test::pathPoints (graph->getLinePath (Graph::groupLR));
    const int handleY = graph->getHandleY (0);

    setEntry (entryResol, 0.0f);
    // The cache really holds zoom 0; the graph, not the cache, must treat it as zoom 1.
    ASSERT_EQ (cache.resol, 0.0f);
    graph->updateCurves (255);
    EXPECT_EQ (test::pathPoints (graph->getLinePath (Graph::groupLR)), atOne);
    EXPECT_EQ (graph->getHandleY (0), handleY);
}

TEST_F (GraphFixture, ANarrowDisplayEvaluatesNoColumn)
{
    setBand (0, { 0, 1000.0, 12.0, 1.0 });
    for (int w : { 32, 20, 0 })
    {
        // Widths up to the 32 px margin leave no columns, so the path shrinks to the three fixed
        // points.
        graph->setSize (w, 100);
        EXPECT_EQ (graph->getNumColumns(), 0);
        const auto points = test::pathPoints (graph->getLinePath (Graph::groupLR));
        const float cy = (float) graph->getCentreY();
        EXPECT_EQ (points, (std::vector<juce::Point<float>> { { 0.0f, cy }, { 5.0f, cy }, { (float) (w + 5), cy } }));
    }
}

TEST_F (GraphFixture, ExtremeShelvesReachTheirFullGain)
{
    // The shelves' radicand (1/S - 1)(A + 1/A) + 2 comes closest to zero at 4 octaves and
    // +-18 dB, the ends of the parameter ranges, where it is still about 0.002: the floor does
    // not engage there. At 8 octaves, a value no parameter can hold, it falls to about -0.59;
    // only the floor keeps the curve defined (a curve of NaN would be drawn as 0 dB).
    for (double octaves : { 4.0, 8.0 })
    {
        SCOPED_TRACE (octaves);
        setBand (0, { 3, 1000.0, 18.0, 4.0 });
        setBand (1, { 4, 1000.0, -18.0, 4.0 });
        cache.bw[0] = cache.bw[1] = octaves;
        // The bandwidth is written into the cache directly, past setBand, to reach 8 octaves, so
        // prototypes and curves are rebuilt by hand.
        graph->designPrototypes (-1);
        graph->updateCurves (-1);

        for (int column = 0; column < graph->getNumColumns(); ++column)
        {
            ASSERT_TRUE (std::isfinite (graph->getBandCurve (0, column)));
            ASSERT_TRUE (std::isfinite (graph->getBandCurve (1, column)));
        }
        // The low shelf's lowest column and the high shelf's highest column must still reach about
        // their full gains of +18 and -18 dB.
        EXPECT_NEAR (graph->getBandCurve (0, 0), 18.0, 0.5);
        EXPECT_NEAR (graph->getBandCurve (1, graph->getNumColumns() - 1), -18.0, 0.5);
    }
}

} // namespace
} // namespace tessaline
