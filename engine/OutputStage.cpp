/*
 * Turns a stretch's processed and dry stereo pairs into the host's channels. For each block, run
 * chooses a plain path or a per-sample path. The plain path applies one multiplier to the whole
 * block through dsp::scaleInto. The per-sample path goes through sample, which adds the monitor
 * matrix, the gain glide, the mute and the bypass crossfade. Both paths update the peaks and, when
 * the analyzer is on, call feedAnalyzer, whose windows go to the EngineHost and whose hop count
 * takeAnalyzerHops empties.
 */
#include "engine/OutputStage.h"

#include "dsp/StereoPairs.h"

#include <algorithm>
#include <cmath>

namespace tessaline
{

namespace
{
float absoluteAsFloat (double x) noexcept
{
    return std::abs ((float) x);
}
} // namespace

void OutputStage::reset() noexcept
{
    muteCountdown = 0;
    bypassFade = 0;
    // lastBypass, the multiplier and the pending hop count are left as they are.
    std::fill (std::begin (analyzerRing), std::end (analyzerRing), 0.0);
    analyzerIndex = 0;
}

void OutputStage::sample (const BlockState& block, const Stretch& stretch, int i, int factor, int fadeLength, double& l, double& r) noexcept
{
    // Only a gliding gain recomputes the multiplier; otherwise the value from setMultiplier
    // stands.
    if (gain.isSmoothing())
        multiplier = (double) factor * std::exp (gain.getNextValue() * 0.115129254);

    const double outA = stretch.output[i].a, outB = stretch.output[i].b;
    const double dryOutA = stretch.dryOutput[i].a, dryOutB = stretch.dryOutput[i].b;

    // Monitor matrix and output gain.
    l = outA;
    r = outB;
    if (block.bypassedCall)
    {
        l *= factor;
        r *= factor;
    }
    else
    {
        switch (block.monitor)
        {
            case monitorLeft: r = l; break;
            case monitorRight: l = r; break;
            case monitorMid: l = r = (outA + outB) * 0.5; break;
            case monitorSide: l = r = (outA - outB) * 0.5; break;
            default: break;
        }
        l *= multiplier;
        r *= multiplier;
    }
    // A mute zeroes the wet signal only; a running bypass fade below still mixes in the dry pairs.
    if (muteCountdown != 0)
        l = r = 0.0;

    // Soft bypass.
    if (block.bypassOn != lastBypass)
    {
        if (bypassFade == 0)
            bypassFade = (uint32_t) fadeLength;
        lastBypass = block.bypassOn;
    }
    if (bypassFade > 0)
    {
        const double fade = (double) fadeLength;
        // x is the wet share: with fadeLength 64, switching on starts at 64/64 and falls to 1/64,
        // switching off starts at 0 and rises to 63/64, after which the dry or wet path alone
        // follows.
        const double x = block.bypassOn ? bypassFade / fade : 1.0 - bypassFade / fade;
        l = l * x + dryOutA * (1.0 - x);
        r = r * x + dryOutB * (1.0 - x);
        --bypassFade;
    }
    else if (block.bypassOn)
    {
        l = dryOutA;
        r = dryOutB;
    }

    if (block.analyzerOn)
        feedAnalyzer (l, r);

    if (muteCountdown > 0)
        --muteCountdown;
}

template <typename Sample>
void OutputStage::run (const BlockState& block, const Stretch& stretch, int count, int factor, int fadeLength, bool plainAllowed,
                       Sample* left, Sample* right, float& peakL, float& peakR) noexcept
{
    // Without a smoothed output gain, a mute or a bypass crossfade, every sample goes through
    // the same matrix and gain.
    const bool plain = plainAllowed && ! gain.isSmoothing() && muteCountdown == 0 && bypassFade == 0
                       && block.bypassOn == lastBypass && ! block.bypassOn && ! block.bypassedCall
                       && (block.monitor == monitorAll || block.monitor == monitorLeftAndRight);
    // The plain path needs no bypass of any kind, no mute, no gain glide and a monitor of all or
    // left and right.
    if (plain)
    {
        const double m = multiplier;
        const StereoSample* out = stretch.output;
        dsp::scaleInto (&out[0].a, count, m, left, right, peakL, peakR);
        if (block.analyzerOn)
            for (int i = 0; i < count; ++i)
                feedAnalyzer (out[i].a * m, out[i].b * m);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        double l, r;
        sample (block, stretch, i, factor, fadeLength, l, r);
        left[i] = (Sample) l;
        right[i] = (Sample) r;
        peakL = std::max (peakL, absoluteAsFloat (l));
        peakR = std::max (peakR, absoluteAsFloat (r));
    }
}

void OutputStage::feedAnalyzer (double left, double right) noexcept
{
    const int p = analyzerIndex;
    // The hand-over comes before the current sample is written, so ring[p..p+analyzerWindow) holds
    // the last analyzerWindow samples, oldest first.
    if (p % analyzerHop == 0)
    {
        if (double* window = analyzerHost != nullptr ? analyzerHost->analyzerWindow() : nullptr)
        {
            std::copy (analyzerRing + p, analyzerRing + p + analyzerWindow, window);
            analyzerHost->analyzerWindowFilled();
        }
        // The first hop that the message thread has not taken yet wakes it.
        if (analyzerHopsPending.fetch_add (1, std::memory_order_acq_rel) == 0 && analyzerHost != nullptr)
            analyzerHost->wakeMessageThread();
    }
    // Each sample goes in twice, analyzerWindow apart, so every window is read without wrapping.
    analyzerRing[p] = analyzerRing[p + analyzerWindow] = (left + right) * 0.5;
    analyzerIndex = p + 1 == analyzerWindow ? 0 : p + 1;
}

// The template is defined in this file, so both host sample types are instantiated here.
template void OutputStage::run (const BlockState&, const Stretch&, int, int, int, bool, float*, float*, float&, float&) noexcept;
template void OutputStage::run (const BlockState&, const Stretch&, int, int, int, bool, double*, double*, float&, float&) noexcept;

} // namespace tessaline
