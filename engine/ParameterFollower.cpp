/*
 * Keeps the gliding parameters in JUCE smoothers and designs bands from their values. Any thread
 * may call follow, which decodes a table entry and posts a jump or a ramp into that smoother's
 * PendingTarget. takePendingTargets later moves those posts into the smoothers, and design steps
 * one band's three smoothers and builds its coefficients. reset must run first, since it sets the
 * ramp length from the host rate.
 */
#include "engine/ParameterFollower.h"

#include <cmath>

namespace tessaline
{

ParameterFollower::ParameterFollower()
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        gain[b].setCurrentAndTargetValue (0.0);
        frequency[b].setCurrentAndTargetValue (1.0);
        bandwidth[b].setCurrentAndTargetValue (1.0);
    }
}

int ParameterFollower::rampSteps() const noexcept
{
    // At 48000 Hz, floor (0.02 x 48000) gives 960 steps; before reset the rate is 0, so 0 steps.
    return (int) std::floor (rampSeconds * hostRate);
}

template <typename Smoother>
void ParameterFollower::resetSmoother (Smoother& s, double value) noexcept
{
    s.setCurrentAndTargetValue (value);
    // JUCE's reset snaps the current value to the target, so no ramp runs afterwards.
    s.reset (rampSteps());
}

void ParameterFollower::reset (const EngineHost& host, double rate) noexcept
{
    hostRate = rate;

    // Posts are cleared first so that a target posted before this prepare cannot override the host
    // values read below.
    outputGainTarget.request.store (PendingTarget::none);
    for (size_t b = 0; b < (size_t) numBands; ++b)
        for (auto* t : { &gainTarget[b], &frequencyTarget[b], &bandwidthTarget[b] })
            t->request.store (PendingTarget::none);

    resetSmoother (outputGain, host.plainValue (entryVolGain));
    for (int b = 0; b < numBands; ++b)
    {
        resetSmoother (gain[(size_t) b], host.plainValue (bandEntry (kindGain, b)));
        resetSmoother (frequency[(size_t) b], host.plainValue (bandEntry (kindFrequency, b)));
        resetSmoother (bandwidth[(size_t) b], host.plainValue (bandEntry (kindBandwidth, b)));
    }
}

bool ParameterFollower::follows (int entry) noexcept
{
    // Entries run kind by kind, numBands each; every entry below the first slope entry is a gain,
    // a frequency or a bandwidth.
    return entry == entryVolGain || (entry >= 0 && entry < bandEntry (kindSlope, 0));
}

void ParameterFollower::follow (const EngineHost& host, int entry) noexcept
{
    if (entry == entryVolGain)
    {
        outputGainTarget.post (host.plainValue (entryVolGain), false);
        return;
    }
    if (! follows (entry))
        return;

    // For example, entry kindFrequency x numBands + 2 gives band 2 and kind kindFrequency.
    const int band = entry % numBands;
    const auto b = (size_t) band;
    switch (entry / numBands)
    {
        case kindGain:
        {
            // Low and high passes ignore the gain, so it jumps instead of ramping.
            const int type = juce::roundToInt (host.plainValue (bandEntry (kindType, band)));
            gainTarget[b].post (host.plainValue (entry), isPass (type));
            return;
        }
        case kindFrequency:
            frequencyTarget[b].post (host.plainValue (entry), false);
            return;
        case kindBandwidth:
            bandwidthTarget[b].post (host.plainValue (entry), false);
            return;
        default:
            return;
    }
}

template <typename Smoother>
void ParameterFollower::take (Smoother& smoother, PendingTarget& pending) noexcept
{
    // Most blocks find nothing posted: a plain load sees that without the locked exchange.
    if (pending.request.load (std::memory_order_relaxed) == PendingTarget::none)
        return;
    // The acquire pairs with post's release, so the value stored before the request is seen.
    const int request = pending.request.exchange (PendingTarget::none, std::memory_order_acquire);
    if (request == PendingTarget::none)
        return;

    // A jump snaps the smoother onto its value, and a ramp posted after it glides from there: a
    // jump to 6 and then a ramp to 3 give 6 at once, then 3 after rampSteps steps.
    if ((request & PendingTarget::jump) != 0)
    {
        smoother.setTargetValue (pending.jumpValue.load (std::memory_order_relaxed));
        smoother.reset (rampSteps());
    }
    if ((request & PendingTarget::ramp) != 0)
        smoother.setTargetValue (pending.rampValue.load (std::memory_order_relaxed));
}

void ParameterFollower::takePendingTargets() noexcept
{
    take (outputGain, outputGainTarget);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        take (gain[b], gainTarget[b]);
        take (frequency[b], frequencyTarget[b]);
        take (bandwidth[b], bandwidthTarget[b]);
    }
}

void ParameterFollower::readBandSettings (const EngineHost& host) noexcept
{
    for (int b = 0; b < numBands; ++b)
        setBandSettings (b, juce::roundToInt (host.plainValue (bandEntry (kindSlope, b))),
                         juce::roundToInt (host.plainValue (bandEntry (kindType, b))),
                         host.plainValue (bandEntry (kindLinearPhase, b)) >= 0.5f);
}

void ParameterFollower::design (Bands& bands, int band) noexcept
{
    const auto i = (size_t) band;
    // Each call steps all three smoothers once, so how often design runs sets how fast the ramps
    // move.
    const double g = gain[i].getNextValue();
    const double f = frequency[i].getNextValue();
    const double bw = bandwidth[i].getNextValue();
    // Minimum Phase mode overrides the band's linear-phase switch.
    bands.coef[i] = designers[i].design (g, f, bw, types[i], slopes[i], linearPhases[i] && ! minimumPhase, designRate);
}

} // namespace tessaline
