/*
 * Runs the forward, minimum-phase filter chain over one stretch of a block, keeping two filters
 * per band, one per channel of the pair. runMinimumPhase zero-stuffs the input into subsamples,
 * precomputes per-sample designs for ramping bands, then walks the chain in band order. Bands that
 * are not crossfading go through the shared program in segments, and each crossfading band runs on
 * its own, sample by sample. runSampleBySample gives the same path one subsample at a time through
 * decimateOrPass. Both read the BlockState fields chainBands, chainPath, fading and weights, and
 * they advance the countdowns in Bands.
 */
#include "engine/ForwardChain.h"

#include "dsp/StereoPairs.h"

#include <algorithm>

namespace tessaline
{

ForwardChain::ForwardChain()
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
        forwardA[b] = forwardB[b] = QuorvelIIRFilter (1);
}

void ForwardChain::loadAll (const Bands& bands, bool reconfigure) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        forwardA[b].load (bands.coef[b], reconfigure);
        forwardB[b].load (bands.coef[b], reconfigure);
    }
}

// Keeps the outgoing filters, state included, in previousForwardA and previousForwardB so a
// crossfade can still run them, then loads the new design with reconfiguration.
void ForwardChain::replaceDesign (size_t b, const BandCoefficients& design) noexcept
{
    previousForwardA[b] = forwardA[b];
    previousForwardB[b] = forwardB[b];
    forwardA[b].load (design, true);
    forwardB[b].load (design, true);
}

// Reuses the built program only while it was kept last time and holdsBand confirms each band, in
// order, against its path and filters. holdsBand advances position, so a program with extra stages
// fails the position check and is rebuilt.
void ForwardChain::keepProgram (const size_t* bands, size_t numBandsInProgram, const BandPath* paths, bool mayKeep) noexcept
{
    int position = 0;
    bool holds = mayKeep && programKept;
    for (size_t m = 0; m < numBandsInProgram && holds; ++m)
    {
        const size_t k = bands[m];
        holds = program.holdsBand (position, (int) k, paths[k], forwardA[k], forwardB[k]);
    }
    if (! holds || position != program.getNumStages())
    {
        program.clear();
        for (size_t m = 0; m < numBandsInProgram; ++m)
        {
            const size_t k = bands[m];
            program.addBand ((int) k, paths[k], forwardA[k], forwardB[k]);
        }
    }
    // Only a segment spanning the whole chain may be kept, so any partial segment forces a rebuild
    // on the next call.
    programKept = mayKeep;
}

// Designs are made in sample order, before any filtering, because follower.design advances the
// band's smoothing one step per call and leaves bands.coef[b] at the latest design. Row i keeps
// five coefficients per redesigned band, and bit b of rampMask[i] marks it; seven bands fit well
// within 32 bits.
bool ForwardChain::designRampingBands (Bands& bands, ParameterFollower& follower, int count) noexcept
{
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        uint32_t mask = 0;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            if (follower.isRamping (b))
            {
                follower.design (bands, (int) b);
                std::copy (bands.coef[b].coefficients, bands.coef[b].coefficients + 5, rampDesigns[i][b]);
                mask |= 1u << b;
            }
        }
        rampMask[i] = mask;
        any = any || mask != 0;
    }
    return any;
}

void ForwardChain::runMinimumPhase (BlockState& block, Stretch& stretch, Bands& bands, ParameterFollower& follower, int count) noexcept
{
    // Each input sample becomes its own value followed by factor - 1 zeros, so stretch.in still
    // serves as the dry input for decimate below.
    dsp::stuff (&stretch.in[0].a, count, block.subsamples, &stretch.subsamples()[0].a);

    // While smoothers move, every band is redesigned before every input sample, as in the
    // sample-by-sample chain; the filters take the designs at their samples.
    const bool ramps = block.anyRamp && designRampingBands (bands, follower, count);

    // The chain in band order: runs of bands without crossfades go through the wavefront
    // together; a band that crossfades runs on its own, sample by sample.
    for (size_t n = 0; n < block.numChain;)
    {
        const size_t b = block.chainBands[n];
        if (block.fading[b])
        {
            runFadingBand (block, stretch, bands, b, count, ramps);
            ++n;
            continue;
        }

        const size_t first = n;
        while (n < block.numChain && ! block.fading[block.chainBands[n]])
            ++n;
        runSegment (block, stretch, first, n, count, ramps);
    }

    // The filters keep the last design of the stretch.
    if (ramps)
    {
        // Fading bands are skipped here because runFadingBand already loaded their designs sample
        // by sample.
        uint32_t designed = 0;
        for (int i = 0; i < count; ++i)
            designed |= rampMask[i];
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            if (! block.fading[b] && (designed & (1u << b)) != 0)
            {
                forwardA[b].load (bands.coef[b], false);
                forwardB[b].load (bands.coef[b], false);
            }
        }
    }

    stretch.decimate (block, count, stretch.in);
}

void ForwardChain::runSegment (BlockState& block, Stretch& stretch, size_t first, size_t end, int count, bool ramps) noexcept
{
    // Segments around a fading band are built afresh.
    const int factor = block.subsamples;
    // The program may be kept only when the segment is the whole chain.
    keepProgram (block.chainBands.data() + first, end - first, block.chainPath.data(), first == 0 && end == block.numChain);

    // The mask restricts the ramp changes to bands in this segment. Each input sample that
    // redesigns one of them adds an entry with its masked bands and its row of designs.
    uint32_t bands = 0;
    for (size_t m = first; m < end; ++m)
        bands |= 1u << block.chainBands[m];
    int numChanges = 0;
    if (ramps)
        for (int i = 0; i < count; ++i)
            if (const uint32_t mask = rampMask[i] & bands)
                chunkChanges[(size_t) numChanges++] = { -i * factor, mask, &rampDesigns[i][0][0] };
    if (! block.bypassedCall)
        program.run (stretch.subsamples(), count * factor, chunkChanges.data(), numChanges, 0);
    else if (numChanges > 0)
        programKept = false; // the filters take the designs, the program does not
}

void ForwardChain::runFadingBand (BlockState& block, Stretch& stretch, Bands& bands, size_t b, int count, bool ramps) noexcept
{
    const int factor = block.subsamples;
    StereoSample* sub = stretch.subsamples();
    auto& p = bands.path[b];
    auto& weights = block.weights[b];
    for (int i = 0; i < count; ++i)
    {
        // The path snapshot used for the audio is taken before countDown. chainPath is updated
        // too, so later code sees the state this sample ran with.
        p.updateFlags (block.routing[b]);
        weights.updateForward (p, block.routing[b], bands.fadeLength);
        const BandPath now = p;
        p.countDown();
        block.chainPath[b] = now;

        // Keeps the filter's section count and only swaps in the coefficients designed for this
        // sample.
        if (ramps && (rampMask[i] & (1u << b)) != 0)
            for (auto* f : { &forwardA[b], &forwardB[b] })
                f->loadResizing (rampDesigns[i][b], f->getNumSections());

        // When bypassed, the countdowns and designs still advance, so the state stays in step
        // without touching audio.
        if (block.bypassedCall)
            continue;
        for (int j = 0; j < factor; ++j)
        {
            auto& s = sub[i * factor + j];
            runBandForward (s.a, s.b, now, weights, filters (b));
        }
    }
}

void ForwardChain::runSampleBySample (BlockState& block, Stretch& stretch, Bands& bands, ParameterFollower& follower, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // Fading paths are advanced once per input sample, before any of its subsamples, in the
        // same order as in runFadingBand.
        for (size_t n = 0; n < block.numFading; ++n)
        {
            const size_t b = block.fadingBands[n];
            auto& p = bands.path[b];
            p.updateFlags (block.routing[b]);
            block.weights[b].updateForward (p, block.routing[b], bands.fadeLength);
            block.chainPath[b] = p;
            p.countDown();
        }

        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            if (follower.isRamping (b))
            {
                follower.design (bands, (int) b);
                forwardA[b].load (bands.coef[b], false);
                forwardB[b].load (bands.coef[b], false);
            }
        }

        for (int j = 0; j < block.subsamples; ++j)
        {
            // Only the first subsample carries the input; the rest are zero, matching dsp::stuff,
            // and the same values go to the decimator as the dry signal.
            const double subA = j == 0 ? stretch.in[i].a : 0.0;
            const double subB = j == 0 ? stretch.in[i].b : 0.0;
            double a = subA, b = subB;

            if (! block.bypassedCall)
            {
                for (size_t n = 0; n < block.numChain; ++n)
                {
                    const size_t k = block.chainBands[n];
                    runBandForward (a, b, block.chainPath[k], block.weights[k], filters (k));
                }
            }
            stretch.decimateOrPass (block, i, j, a, b, subA, subB);
        }
    }
}

} // namespace tessaline
