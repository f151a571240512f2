/*
 * Checks the decimation tap tables and the Decimator that filters subsamples down to the output
 * rate. Each table must be symmetric, hold zeros at every multiple of its factor but the centre,
 * have a centre of 1/factor, and match a stored 0 Hz gain and a gain near 0.5 at the output's
 * Nyquist frequency. The run helper feeds zero-stuffed input, so both paths reduce to plain
 * delays. Dense input is checked against a long-double dot product. Block processing is checked
 * bit for bit against one-at-a-time writes and reads, including the ring state, at each supported
 * vector width.
 */
#include "engine/Decimator.h"
#include "dsp/DotProduct.h"
#include "dsp/VectorWidth.h"

#include <cstring>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace tessaline;

namespace
{
// One factor's table together with the properties it is expected to have.
struct TableCase
{
    int factor;
    double sum;              ///< the table's gain at 0 Hz
    double nyquistTolerance; ///< how close the gain at the output's Nyquist frequency is to 0.5
};

const TableCase tableCases[] = {
    { 2, 0.995008504575726, 1e-12 },
    { 4, 0.988019214348982, 0.01 },
    { 8, 0.9776613833026739, 0.01 },
};

// gtest finds this PrintTo by argument lookup and uses it to name a failing parameter by its
// factor.
void PrintTo (const TableCase& c, std::ostream* os) { *os << "factor " << c.factor; }

class DecimationTable : public ::testing::TestWithParam<TableCase>
{
};

struct Output
{
    std::vector<double> processedA, processedB, dryA, dryB;
};

/** Runs input samples through the decimator as the engine does: each sample followed by
    factor - 1 zeros, the output read after the first subsample. The processed output is
    scaled by the factor, as the output stage does; the dry pair carries the plain input. */
Output run (int factor, const std::vector<double>& input)
{
    Decimator decimator;
    const double* taps = decimation::tapsForFactor (factor);
    Output out;
    for (const double x : input)
    {
        double a = 0, b = 0, dryA = 0, dryB = 0;
        for (int j = 0; j < factor; ++j)
        {
            const double sub = j == 0 ? x : 0.0;
            // Channel B gets the negated sample, so a crossed or copied channel shows up as a sign
            // error; the dry pair gets the same two values.
            decimator.write (sub, -sub, sub, -sub);
            // Reading just after the nonzero subsample puts it newest in the history, with earlier
            // ones every factor subsamples back, so only taps at multiples of the factor meet
            // nonzero input.
            if (j == 0)
                decimator.read (taps, a, b, dryA, dryB);
        }
        // The one tap that meets signal is the centre, 1/factor, so multiplying by the factor
        // gives unit gain; the dry pair is left unscaled.
        out.processedA.push_back (a * factor);
        out.processedB.push_back (b * factor);
        out.dryA.push_back (dryA);
        out.dryB.push_back (dryB);
    }
    return out;
}
} // namespace

TEST_P (DecimationTable, HasTheFilterShape)
{
    const auto c = GetParam();
    const double* taps = decimation::tapsForFactor (c.factor);
    const int n = decimation::numTaps;

    double sum = 0.0;
    std::complex<double> atOutputNyquist;
    for (int k = 0; k < n; ++k)
    {
        EXPECT_EQ (taps[k], taps[n - 1 - k]) << "tap " << k;
        // Taps 0 and 64 are multiples of each tested factor, so this rule, with the centre check
        // below, is what makes zero-stuffed input meet only the centre.
        if (k % c.factor == 0 && k != decimation::centre)
            EXPECT_EQ (taps[k], 0.0) << "tap " << k;
        sum += taps[k];
        // This evaluates the response at pi/factor radians per subsample, which is half the output
        // rate; for factor 4 that is an eighth of the subsample rate.
        atOutputNyquist += taps[k] * std::polar (1.0, -M_PI * k / c.factor);
    }
    EXPECT_EQ (taps[0], 0.0);
    EXPECT_EQ (taps[decimation::centre], 1.0 / c.factor);
    EXPECT_NEAR (sum, c.sum, 4e-16);
    EXPECT_NEAR (std::abs (atOutputNyquist), 0.5, c.nyquistTolerance);
}

TEST_P (DecimationTable, DelaysBothPathsByThirtyTwoSubsamples)
{
    // Zero-stuffed input meets only the centre tap, so the processed path is an exact delay.
    const int factor = GetParam().factor;
    // This is 16 output samples at factor 2, 8 at factor 4 and 4 at factor 8.
    const int delay = 32 / factor;
    std::mt19937 rng (static_cast<unsigned> (factor));
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> input (300);
    for (auto& x : input)
        x = sample (rng);

    const auto out = run (factor, input);
    for (size_t n = 0; n < input.size(); ++n)
    {
        // Outputs before the delay read only the decimator's starting history, which must be zero.
        const double expected = n >= (size_t) delay ? input[n - (size_t) delay] : 0.0;
        ASSERT_EQ (out.processedA[n], expected) << "sample " << n;
        ASSERT_EQ (out.processedB[n], -expected) << "sample " << n;
        ASSERT_EQ (out.dryA[n], expected) << "sample " << n;
        ASSERT_EQ (out.dryB[n], -expected) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, DecimationTable, ::testing::ValuesIn (tableCases),
                          [] (const auto& info) { return "Factor" + std::to_string (info.param.factor); });

TEST (Decimator, UnitImpulseAtFactorTwoComesOutSixteenSamplesLater)
{
    std::vector<double> input (100, 0.0);
    // Input 5 plus factor 2's delay of 16 lands the impulse at output 21, and every other output
    // must be exactly zero.
    input[5] = 1.0;
    const auto out = run (2, input);
    for (size_t n = 0; n < input.size(); ++n)
        EXPECT_EQ (out.processedA[n], n == 21 ? 1.0 : 0.0) << "sample " << n;
}

TEST (Decimator, OtherFactorsUseTheTableOfEight)
{
    // Factors without a table of their own get the factor-8 pointer, while 2, 4 and 8 each have a
    // distinct one.
    EXPECT_EQ (decimation::tapsForFactor (1), decimation::tapsForFactor (8));
    EXPECT_EQ (decimation::tapsForFactor (3), decimation::tapsForFactor (8));
    EXPECT_NE (decimation::tapsForFactor (2), decimation::tapsForFactor (4));
    EXPECT_NE (decimation::tapsForFactor (4), decimation::tapsForFactor (8));
}

TEST (Decimator, FiltersEverySubsampleWithTheTaps)
{
    // Dense (not zero-stuffed) subsamples: the output is the dot product of the taps with
    // the 65 most recent subsamples, oldest first, across the ring's wrap-around.
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    const double* taps = decimation::tapsForFactor (4);
    std::vector<double> history;
    Decimator decimator;
    for (int n = 0; n < 500; ++n)
    {
        const double x = sample (rng);
        history.push_back (x);
        decimator.write (x, 0.0, 0.0, 0.0);
        double a, b, dryA, dryB;
        decimator.read (taps, a, b, dryA, dryB);

        long double expected = 0;
        for (int k = 0; k < decimation::numTaps; ++k)
        {
            // Tap k meets the subsample 64 - k steps back. Negative indices fall before the first
            // write, where the history is zero, so they are skipped; for example, n = 10 uses taps
            // 54 to 64.
            const int index = n - (decimation::numTaps - 1) + k;
            if (index >= 0)
                expected += (long double) taps[k] * history[(size_t) index];
        }
        // The long-double reference and the 1e-15 tolerance allow for a different summation order.
        ASSERT_NEAR (a, (double) expected, 1e-15) << "subsample " << n;
    }
}

TEST (Decimator, StretchesGiveTheBitsOfOneSubsampleAtATime)
{
    // Arbitrary processed subsamples (not only zero-stuffed ones), stretches of many lengths,
    // the factor changing between them, with each vector width in turn.
    for (const int width : { 2, 4, 8 })
    {
        if (! dsp::vectorWidth::isSupported (width))
            continue;
        SCOPED_TRACE ("vectors of " + std::to_string (width) + " doubles");
        dsp::vectorWidth::force (width);

        std::mt19937 rng (9);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);
        Decimator oneByOne, stretches;
        // The subsamples start historyLength entries into the buffer. Up to 300 outputs at factor
        // 8 need 2400 subsamples, which is the 8 * 300 after that offset.
        std::vector<StereoSample> buffer (Decimator::historyLength + 8 * 300);
        StereoSample* sub = buffer.data() + Decimator::historyLength;
        for (int stretch = 0; stretch < 60; ++stretch)
        {
            // Stretches 0 to 6 use factor 2, 7 to 13 factor 4 and 14 to 20 factor 8, and then the
            // cycle repeats.
            const int factor = 2 << (stretch / 7 % 3);
            // Stretch 0 has 0 samples, stretch 1 has 38, stretch 5 has 185 and stretch 9 has 34,
            // so lengths include zero and stay within 300.
            const int count = (stretch * 37) % 300 + (stretch % 5 == 0 ? 0 : 1);
            const double* taps = decimation::tapsForFactor (factor);
            std::vector<StereoSample> dry ((size_t) count), out ((size_t) count), dryOut ((size_t) count);
            for (int k = 0; k < count; ++k)
            {
                // Every third stretch's dry B is -0.0, which memcmp tells apart from +0.0, so the
                // sign of zero must survive the dry path.
                dry[(size_t) k] = { sample (rng), stretch % 3 == 0 ? -0.0 : sample (rng) };
                for (int j = 0; j < factor; ++j)
                    sub[k * factor + j] = { sample (rng), j % 3 == 1 ? 0.0 : sample (rng) };
            }

            std::vector<StereoSample> expected ((size_t) count), expectedDry ((size_t) count);
            for (int k = 0; k < count; ++k)
            {
                for (int j = 0; j < factor; ++j)
                {
                    const auto& s = sub[k * factor + j];
                    // As in run, dry values go in only with a group's first subsample, followed by
                    // zeros, and the output is read once per group.
                    oneByOne.write (s.a, s.b, j == 0 ? dry[(size_t) k].a : 0.0, j == 0 ? dry[(size_t) k].b : 0.0);
                    if (j == 0)
                        oneByOne.read (taps, expected[(size_t) k].a, expected[(size_t) k].b, expectedDry[(size_t) k].a,
                                       expectedDry[(size_t) k].b);
                }
            }
            stretches.process (sub, dry.data(), count, factor, taps, out.data(), dryOut.data());

            for (int k = 0; k < count; ++k)
            {
                // A bitwise comparison requires the same rounding, not just equal values.
                ASSERT_EQ (std::memcmp (&out[(size_t) k], &expected[(size_t) k], sizeof (StereoSample)), 0) << "stretch " << stretch << ", sample " << k;
                ASSERT_EQ (std::memcmp (&dryOut[(size_t) k], &expectedDry[(size_t) k], sizeof (StereoSample)), 0) << "stretch " << stretch << ", sample " << k;
            }
            // Matching ring position and contents means the next stretch, possibly at a new
            // factor, starts from the same history.
            ASSERT_EQ (stretches.decimationRingIndex, oneByOne.decimationRingIndex);
            ASSERT_EQ (std::memcmp (stretches.decimationRingA, oneByOne.decimationRingA, sizeof oneByOne.decimationRingA), 0);
            ASSERT_EQ (std::memcmp (stretches.dryRingB, oneByOne.dryRingB, sizeof oneByOne.dryRingB), 0);
        }
        dsp::vectorWidth::force (0);
    }
}

TEST (DotProduct, SumsAllSixtyFiveProducts)
{
    double a[65], b[65];
    long double expected = 0;
    for (int i = 0; i < 65; ++i)
    {
        a[i] = 1.0 + i;
        b[i] = (i % 3 == 0 ? -0.5 : 0.25) * (i + 2);
        expected += (long double) a[i] * b[i];
    }
    // Every product and partial sum is a small multiple of 0.25 and so is exact in double; the
    // fixed-length and general routines must both reach it.
    EXPECT_DOUBLE_EQ (dsp::dotProduct65 (a, b), (double) expected);
    EXPECT_DOUBLE_EQ (dsp::dotProduct (a, b, 65), (double) expected);
}
