/*
 * Checks BandWeights::updateReverse, which sets a band's three weights (A, B and mid/side) from
 * the countdowns in its BandPath, its routing and its linear-phase flag. Each case starts all
 * weights at 0.7 and names the ones that must change. The expected values are counter / k or 1 −
 * counter / k.
 */
#include "engine/BandChain.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace
{
// The fade length given to updateReverse: a countdown of 100 out of 400 gives weights of 0.25 or
// 0.75.
constexpr int k = 400;

/** A band's countdowns (its path flags do not enter the weights). */
BandPath counters (uint32_t l, uint32_t r, uint32_t ms, uint32_t coef, uint32_t linP)
{
    // BandPath's field order puts linP before coef, the reverse of this helper's parameters.
    return { false, false, false, false, l, r, ms, linP, coef };
}
} // namespace

TEST (ReverseWeights, FollowTheRoutingFirstThenTheLinearPhaseThenTheCoefficientCrossfade)
{
    struct Case
    {
        const char* name;
        BandPath path;
        int routing;
        bool linP;
        double a, b, ms; // expected; -1 keeps the starting value
    };
    // keep means the weight must stay at its starting 0.7.
    const double keep = -1.0;
    const Case cases[] = {
        { "left path fading in", counters (100, 0, 0, 0, 0), routingLeft, true, 100.0 / k, keep, keep },
        { "left path fading out, right channel's own rule", counters (100, 0, 0, 300, 0), routingRight, true, 1.0 - 100.0 / k, keep, keep },
        { "mid/side coding into mid", counters (0, 0, 100, 0, 0), routingMid, true, 100.0 / k, 1.0 - 100.0 / k, 100.0 / k },
        { "linear phase switched on", counters (0, 0, 0, 400, 100), routingStereo, true, 100.0 / k, 100.0 / k, keep },
        { "linear phase switched off", counters (0, 0, 0, 400, 100), routingStereo, false, 1.0 - 100.0 / k, 1.0 - 100.0 / k, keep },
        { "coefficients met from the crossfade's end", counters (0, 0, 0, 100, 0), routingStereo, true, 1.0 - 100.0 / k, 1.0 - 100.0 / k, keep },
        { "right path fading leaves channel A alone", counters (0, 100, 0, 300, 0), routingStereo, true, keep, 100.0 / k, keep },
        { "nothing fading changes nothing", counters (0, 0, 0, 0, 0), routingStereo, true, keep, keep, keep },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BandWeights w;
        w.weightA = w.weightB = w.weightMS = 0.7;
        w.updateReverse (c.path, c.routing, c.linP, k);
        EXPECT_DOUBLE_EQ (w.weightA, c.a < 0.0 ? 0.7 : c.a);
        EXPECT_DOUBLE_EQ (w.weightB, c.b < 0.0 ? 0.7 : c.b);
        EXPECT_DOUBLE_EQ (w.weightMS, c.ms < 0.0 ? 0.7 : c.ms);
    }
}
