/*
 * Checks that the engine designs a band at the host rate times the oversampling factor that the
 * upsampling setting yields, and that the band then runs stably. For each RateCase the test sets
 * band 2 through the rig and prepares Minimum Phase processing. It then compares the engine's
 * coefficients bit for bit with a direct designBand call at hostRate * factor. The table caps the
 * factor so the design rate stays at 384 kHz (48 kHz × 8, 96 kHz × 4, 192 kHz × 2).
 */
#include "engine/BandDesign.h"
#include "BandDesignMath.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace
{
struct RateCase
{
    double hostRate;
    int upsampling;
    int factor;
};

// Lets gtest name each case by rate and setting in failure messages.
void PrintTo (const RateCase& c, std::ostream* os) { *os << c.hostRate << " Hz, upsampling " << c.upsampling; }

const RateCase rateCases[] = {
    { 48000, 0, 1 }, { 48000, 1, 2 }, { 48000, 2, 4 }, { 48000, 3, 8 }, { 48000, 4, 8 },
    { 44100, 2, 4 }, { 96000, 4, 4 }, { 192000, 4, 2 }, { 32000, 0, 1 },
};

class DesignRate : public ::testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P (DesignRate, EngineDesignsEveryBandAtTheHostRateTimesTheFactor)
{
    const auto c = GetParam();
    EngineRig rig;
    const int band = 2;
    rig.setBand (kindType, band, 0.0f);
    rig.setBand (kindGain, band, 7.5f);
    rig.setBand (kindFrequency, band, 20000.0f); // above the Nyquist frequency at 32 kHz without upsampling
    rig.setBand (kindBandwidth, band, 0.9f);
    rig.setBand (kindRouting, band, 1.0f);
    rig.setBand (kindLinearPhase, band, 1.0f); // no effect in Minimum Phase
    rig.prepareMinimumPhase (c.hostRate, c.upsampling);

    const auto& p = rig.host;
    // The slope is never set, so the engine's default slope is read back; exact equality requires
    // the engine to pass identical inputs to designBand.
    const auto expected = designBand (p.plainValue (bandEntry (kindGain, band)), p.plainValue (bandEntry (kindFrequency, band)),
                                      p.plainValue (bandEntry (kindBandwidth, band)), filterPeaking,
                                      (int) std::lround (p.plainValue (bandEntry (kindSlope, band))), false, c.hostRate * c.factor);
    const auto& designed = rig.engine().getBandCoefficients (band);
    EXPECT_EQ (designed.count, expected.count);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (designed.coefficients[i], expected.coefficients[i]) << "coefficient " << i;
    EXPECT_LT (poleRadius (designed), 1.0);

    // The band runs: noise stays finite and bounded.
    rig.runOutMute();
    auto left = noise (8192, 11), right = noise (8192, 12);
    // Runs 8192 samples per channel in blocks of 512, with separate noise seeds so the channels
    // differ.
    const auto out = rig.run (left, right, 512);
    for (const auto* channel : { &out.first, &out.second })
        for (const double x : *channel)
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 10.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, DesignRate, ::testing::ValuesIn (rateCases));
