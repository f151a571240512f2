#pragma once

#include "engine/Codes.h"
#include "engine/QuorvelIIRFilter.h"

#include <cstdint>
#include <initializer_list>

namespace tessaline
{

inline bool routesLeft (int r) noexcept  { return r == routingStereo || r == routingLeft; }
inline bool routesRight (int r) noexcept { return r == routingStereo || r == routingRight; }
inline bool routesMidSide (int r) noexcept { return r == routingMid || r == routingSide; }

/**
    Which paths a band filters and the countdowns of its running crossfades. Channel A is
    filtered as the left (onL) or the mid (onM) signal, channel B as the right (onR) or the
    side (onS) signal. While a countdown runs the flags hold the union of the old and the
    new membership, so every path the band used before or uses now keeps being filtered.
*/
struct BandPath
{
    bool onL = false, onR = false, onM = false, onS = false;
    uint32_t fadeL = 0, fadeR = 0, fadeMS = 0, fadeLinP = 0, fadeCoef = 0;

    /** Follows the routing, keeping the old membership while the concerned countdown runs. */
    void updateFlags (int routing) noexcept
    {
        if (fadeL == 0)
            onL = routesLeft (routing);
        else if (routesLeft (routing))
            onL = true;

        if (fadeR == 0)
            onR = routesRight (routing);
        else if (routesRight (routing))
            onR = true;

        if (fadeMS == 0)
        {
            onM = routing == routingMid;
            onS = routing == routingSide;
        }
        else
        {
            if (routing == routingSide)
                onS = true;
            if (routing == routingMid)
                onM = true;
        }
    }

    /** Starts the routing crossfades that a change of the routing code calls for; a
        countdown that already runs goes on undisturbed. */
    void startRoutingFades (int oldRouting, int newRouting, uint32_t fadeLength) noexcept
    {
        if (routesLeft (oldRouting) != routesLeft (newRouting) && fadeL == 0)
            fadeL = fadeLength;
        if (routesRight (oldRouting) != routesRight (newRouting) && fadeR == 0)
            fadeR = fadeLength;
        if ((routesMidSide (oldRouting) || routesMidSide (newRouting)) && fadeMS == 0)
            fadeMS = fadeLength;
    }

    /** One input sample has passed: every running countdown moves on by one. */
    void countDown() noexcept
    {
        for (auto* c : { &fadeL, &fadeR, &fadeMS, &fadeCoef, &fadeLinP })
            if (*c > 0)
                --*c;
    }

    bool isActive() const noexcept { return onL || onR || onM || onS; }
    bool isFading() const noexcept { return fadeL > 0 || fadeR > 0 || fadeMS > 0 || fadeCoef > 0 || fadeLinP > 0; }
};

/** A band's crossfade weights: the share of the alternative signal in channel A's and
    channel B's blend, and the share of the plain pair in the blended mid/side coding. */
struct BandWeights
{
    double weightA = 0.0, weightB = 0.0, weightMS = 0.0;

    /** One channel's weight from its own path's countdown or else the mid/side coding's;
        false when neither runs. */
    static bool routingWeight (double& weight, uint32_t own, bool inOwnPath, uint32_t coding, bool inCodedPath,
                               double k) noexcept
    {
        if (own > 0)
            weight = inOwnPath ? own / k : 1.0 - own / k;
        else if (coding > 0)
            weight = inCodedPath ? coding / k : 1.0 - coding / k;
        else
            return false;
        return true;
    }

    /** One channel's weight: its own path's countdown first, then the mid/side coding's, then,
        while the other channel's path is not fading, the coefficient crossfade's. */
    static void channelWeight (double& weight, uint32_t own, bool inOwnPath, uint32_t coding, bool inCodedPath,
                               uint32_t other, uint32_t coefficients, double k) noexcept
    {
        if (! routingWeight (weight, own, inOwnPath, coding, inCodedPath, k) && other == 0 && coefficients > 0)
            weight = coefficients / k;
    }

    /** The weights of the forward pass. A routing crossfade takes precedence over a
        coefficient crossfade; a weight that no running countdown sets keeps its value. */
    void updateForward (const BandPath& p, int routing, int fadeLength) noexcept
    {
        const double k = (double) fadeLength;
        const uint32_t a = p.fadeL, b = p.fadeR, c = p.fadeMS, d = p.fadeCoef;

        channelWeight (weightA, a, routesLeft (routing), c, routing == routingMid, b, d, k);
        channelWeight (weightB, b, routesRight (routing), c, routing == routingSide, a, d, k);
        if (c > 0)
            weightMS = routesMidSide (routing) ? c / k : 1.0 - c / k;
    }

    /** The weights of the time-reversed pass. Routing crossfades as forward; otherwise a
        linear-phase crossfade blends the reversed filtering in (switch on) or out, and a
        coefficient crossfade, met from its end, blends from the new filter to the old one. */
    void updateReverse (const BandPath& p, int routing, bool linearPhase, int fadeLength) noexcept
    {
        const double k = (double) fadeLength;
        const uint32_t a = p.fadeL, b = p.fadeR, c = p.fadeMS, d = p.fadeCoef, e = p.fadeLinP;

        auto fadeWeight = [&] (double& weight)
        {
            if (e > 0)
                weight = linearPhase ? e / k : 1.0 - e / k;
            else if (d > 0)
                weight = 1.0 - d / k;
        };

        if (! routingWeight (weightA, a, routesLeft (routing), c, routing == routingMid, k) && b == 0)
            fadeWeight (weightA);
        if (! routingWeight (weightB, b, routesRight (routing), c, routing == routingSide, k) && a == 0)
            fadeWeight (weightB);
        if (c > 0)
            weightMS = routesMidSide (routing) ? c / k : 1.0 - c / k;
    }
};

/** The four filters one pass of a band runs: current and previous, per channel. */
struct BandFilters
{
    QuorvelIIRFilter& a;
    QuorvelIIRFilter& b;
    QuorvelIIRFilter& previousA;
    QuorvelIIRFilter& previousB;
};

/** Filters one channel of a band; with blend, the alternative signal (the previous filter's
    output or the channel's input) takes the share weight. */
inline void runChannel (double& x, QuorvelIIRFilter& current, QuorvelIIRFilter& previous,
                        bool altFromPrevious, double weight, bool blend) noexcept
{
    const double alt = altFromPrevious ? previous.processSample (x) : x;
    const double filtered = current.processSample (x);
    x = blend ? filtered * (1.0 - weight) + alt * weight : filtered;
}

/**
    Takes the pair (a, b) through one band. altFromPrevious says whether the channel blends
    with its previous filter's output (a coefficient crossfade) rather than with its input;
    extraFade is a further countdown that keeps the channel blends on (0 when none).
*/
inline void runBand (double& a, double& b, const BandPath& p, const BandWeights& w, BandFilters f,
                     bool altFromPrevious, uint32_t extraFade) noexcept
{
    if (! p.isActive())
        return;

    const bool coded = p.onM || p.onS;
    const bool blendCoding = p.fadeMS > 0 && p.onM != p.onS;

    if (coded)
    {
        const double mid = (a + b) * 0.5;
        const double side = (a - b) * 0.5;
        if (blendCoding)
        {
            a = a * w.weightMS + mid * (1.0 - w.weightMS);
            b = b * w.weightMS + side * (1.0 - w.weightMS);
        }
        else
        {
            a = mid;
            b = side;
        }
    }

    const bool coefficientFade = p.fadeCoef > 0 || extraFade > 0;
    if (p.onL || p.onM)
        runChannel (a, f.a, f.previousA, altFromPrevious, w.weightA, p.onL != p.onM && (p.fadeL > 0 || p.fadeMS > 0 || coefficientFade));
    if (p.onR || p.onS)
        runChannel (b, f.b, f.previousB, altFromPrevious, w.weightB, p.onR != p.onS && (p.fadeR > 0 || p.fadeMS > 0 || coefficientFade));

    if (coded)
    {
        const double sum = a + b;
        const double diff = a - b;
        if (blendCoding)
        {
            a = sum * (1.0 - w.weightMS) + a * w.weightMS;
            b = diff * (1.0 - w.weightMS) + b * w.weightMS;
        }
        else
        {
            a = sum;
            b = diff;
        }
    }
}

/** The forward pass of one band: the previous filters feed the blend while the band's
    coefficient crossfade runs. */
inline void runBandForward (double& a, double& b, const BandPath& p, const BandWeights& w, BandFilters f) noexcept
{
    runBand (a, b, p, w, f, p.fadeCoef > 0, 0);
}

/** The time-reversed pass of one band: a linear-phase crossfade blends with the channel's
    input, a coefficient crossfade alone with the previous filters. */
inline void runBandReverse (double& a, double& b, const BandPath& p, const BandWeights& w, BandFilters f) noexcept
{
    runBand (a, b, p, w, f, p.fadeCoef > 0 && p.fadeLinP == 0, p.fadeLinP);
}

} // namespace tessaline
