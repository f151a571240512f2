#include "engine/LinearPhaseCycle.h"

#include "dsp/StereoPairs.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessaline
{

namespace
{
using Snap = BandSnapshot;
} // namespace

//==============================================================================
LinearPhaseCycle::LinearPhaseCycle (Bands& b, ForwardChain& f, ParameterFollower& p, Stretch& s) noexcept
    : bands (b), forward (f), follower (p), stretch (s)
{
}

std::unique_ptr<LinearPhaseCycle::Storage> LinearPhaseCycle::makeStorage (int blockLength, int factor)
{
    auto storage = std::make_unique<Storage>();
    storage->blockLength = blockLength;
    storage->factor = factor;
    if (blockLength > 0)
    {
        storage->list = std::make_unique<BlockList> (blockLength, factor);
        // One entry per snapshot node at most; only what a walk reaches becomes resident.
        storage->designChanges = ReservedArray<StageProgram::CoefficientChange> ((size_t) blockLength + 1);
        storage->fadingVisits = ReservedArray<ReversePass::Visit> ((size_t) blockLength + 1);
    }
    return storage;
}

void LinearPhaseCycle::swapStorage (Storage& other) noexcept
{
    std::swap (list, other.list);
    reverse.swapWorkLists (other.designChanges, other.fadingVisits);
    resetCycle();

    for (size_t b = 0; b < (size_t) numBands; ++b)
        bands.savedSerial[b] = bands.savedSerial[b] != 0 && list != nullptr ? list->keepSavedDesign ((int) b, bands.savedCoef[b]) : 0;
}

void LinearPhaseCycle::replaceStorage (int blockLength, int factor)
{
    // The audio thread is outside the list while the set-up holds the lock, so the old list
    // goes at once, before the new one is allocated: only one exists at any time.
    {
        Storage old;
        swapStorage (old);
    }
    auto fresh = makeStorage (blockLength, factor);
    swapStorage (*fresh);
}

void LinearPhaseCycle::restart() noexcept
{
    if (list != nullptr)
        list->clear();
    resetCycle();
    bands.savedSerial.fill (0);
}

void LinearPhaseCycle::resetCycle() noexcept
{
    listPosition = 0;
    fillSlot = 0;
    previousSlot = 2;
    outputSlot = 1;
    readyBuffer = 0;
    warmedUp = false;
    forwardPath.fill (BandPath());
    slotUniform.fill (false);
    startFillingSlot();
}

void LinearPhaseCycle::noteBandChange (int band, bool linP, int slope, int type) noexcept
{
    const auto b = (size_t) band;
    if (linP == bands.lastLinP[b] && slope == bands.lastSlope[b] && type == bands.lastType[b])
        return;

    auto& p = bands.path[b];
    const auto k = (uint32_t) bands.fadeLength;
    const bool switchedOn = linP && ! bands.lastLinP[b];
    const bool switchedOff = ! linP && bands.lastLinP[b];

    if (linP != bands.lastLinP[b] && p.fadeLinP == 0)
        p.fadeLinP = k;
    slotUniform[(size_t) fillSlot] = false; // designs in the middle of the cycle

    // The input sample before the cursor ends the old design for the reversed pass. With
    // upsampling that node carries no snapshot; the saved design plays that part there.
    if (list->getFactor() == 1 && listPosition > 0)
        list->storeDesign (fillSlot, listPosition - 1, band, bands.coef[b]);

    auto keepSaved = [&]
    {
        bands.savedCoef[b] = bands.coef[b];
        bands.savedSerial[b] = list->keepSavedDesign (band, bands.savedCoef[b]);
    };

    if (switchedOff || slope != bands.lastSlope[b] || type != bands.lastType[b])
        keepSaved();
    follower.design (bands, band);
    if (switchedOn)
        keepSaved();

    list->storeDesign (fillSlot, listPosition, band, bands.coef[b]);
    if (p.fadeCoef == 0)
        p.fadeCoef = k;

    bands.lastLinP[b] = linP;
    bands.lastSlope[b] = slope;
    bands.lastType[b] = type;
}

//==============================================================================
void LinearPhaseCycle::keepBandSnapshot (BandSnapshot& s, size_t band, const BlockState& block) const noexcept
{
    const auto& p = bands.path[band];
    const int routing = block.routing[band];
    s.flags = (uint8_t) ((routing >= 0 && routing <= routingSide ? routing : routingOff)
                         | (block.linP[band] ? Snap::linPBit : 0) | onFlags (p));
    s.fade[Snap::fadeL] = (uint16_t) p.fadeL;
    s.fade[Snap::fadeR] = (uint16_t) p.fadeR;
    s.fade[Snap::fadeMS] = (uint16_t) p.fadeMS;
    s.fade[Snap::fadeLinP] = (uint16_t) p.fadeLinP;
    s.fade[Snap::fadeCoef] = (uint16_t) p.fadeCoef;
    s.saved = bands.savedSerial[band];
}

inline LinearPhaseCycle::OutputRow LinearPhaseCycle::outputRowAt (int p) noexcept
{
    return { outputRows.settingsAt (p), outputRows.designsAt (p) };
}

LinearPhaseCycle::ForwardChange LinearPhaseCycle::forwardChangeAt (const OutputRow& out) const noexcept
{
    if (! stretchesEnabled)
        return ForwardChange::paths;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& o = out.settings[b];
        if (o.anyFade() || (o.flags & snapshotOnMask) != onFlags (forwardPath[b]) || forwardPath[b].isFading())
            return ForwardChange::paths;
    }
    return out.designs.mask != 0 ? ForwardChange::designs : ForwardChange::none;
}

void LinearPhaseCycle::loadForwardSnapshot (size_t band, const BandSnapshot& s, int count, const double* design) noexcept
{
    // A coefficient crossfade that started at this node: the running filters carry on as the
    // previous ones, and the current ones restart from rest.
    if (bands.fadeLength > 0 && s.fade[Snap::fadeCoef] == bands.fadeLength)
    {
        forward.previousForwardA[band] = forward.forwardA[band];
        forward.previousForwardB[band] = forward.forwardB[band];
        for (auto* f : { &forward.forwardA[band], &forward.forwardB[band] })
        {
            f->setNumSections (count);
            f->reset();
        }
    }
    forward.forwardA[band].loadResizing (design, count);
    forward.forwardB[band].loadResizing (design, count);
}

void LinearPhaseCycle::runForwardStretch (const BlockState& block, int firstSubsample, int endSubsample) noexcept
{
    const int numChanges = std::exchange (numForwardChanges, 0);
    if (endSubsample > firstSubsample && ! block.bypassedCall)
    {
        std::array<size_t, numBands> all;
        for (size_t b = 0; b < all.size(); ++b)
            all[b] = b;
        forward.keepProgram (all.data(), numBands, forwardPath.data(), true);
        forward.program.run (stretch.subsamples() + firstSubsample, endSubsample - firstSubsample, forwardChanges.data(), numChanges,
                             -firstSubsample);
    }

    // The filters take the stretch's last designs, which the program took at their samples.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (const double* design = std::exchange (pendingForwardDesign[b], nullptr))
        {
            forward.forwardA[b].loadResizing (design, forward.forwardA[b].getNumSections());
            forward.forwardB[b].loadResizing (design, forward.forwardB[b].getNumSections());
        }
    }
}

void LinearPhaseCycle::runForwardSubsamples (BlockState& block, int firstSubsample, int endSubsample) noexcept
{
    if (block.bypassedCall)
        return;

    for (int n = firstSubsample; n < endSubsample; ++n)
    {
        auto& s = stretch.subsamples()[n];
        for (size_t b = 0; b < (size_t) numBands; ++b)
            runBandForward (s.a, s.b, forwardPath[b], block.weights[b], forward.filters (b));
    }
}

void LinearPhaseCycle::runFadingStretch (BlockState& block, int firstSample, int endSample) noexcept
{
    const int factor = list->getFactor();
    const int n = endSample - firstSample;
    StereoSample* sub = stretch.subsamples();
    const auto* const* rows = fadingRows.data() + firstSample;

    // A band keeps the wavefront if its snapshots neither fade nor change its paths nor load
    // anything over the run.
    std::array<bool, numBands> steady {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const uint8_t flags = rows[0][b].flags & snapshotOnMask;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = ! rows[i][b].anyFade() && (rows[i][b].flags & snapshotOnMask) == flags && fadingLoads[(size_t) (firstSample + i)][b] == 0;
        steady[b] = same;
    }

    std::array<size_t, numBands> segment {};
    size_t segmentSize = 0;
    auto runSegment = [&]
    {
        if (segmentSize == 0 || block.bypassedCall)
        {
            segmentSize = 0;
            return;
        }
        forward.program.clear();
        for (size_t m = 0; m < segmentSize; ++m)
            forward.program.addBand ((int) segment[m], pathOf (rows[0][segment[m]]), forward.forwardA[segment[m]], forward.forwardB[segment[m]]);
        forward.program.run (sub + firstSample * factor, n * factor);
        segmentSize = 0;
    };

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (steady[b])
        {
            segment[segmentSize++] = b;
            continue;
        }
        runSegment();
        runFadingBand (block, b, firstSample, n);
    }
    runSegment();
    forward.programKept = false;
}

void LinearPhaseCycle::runFadingBand (BlockState& block, size_t b, int firstSample, int n) noexcept
{
    // The band on its own, sample by sample: what each sample's snapshot loads, its paths and
    // weights, then its subsamples.
    const int factor = list->getFactor();
    StereoSample* sub = stretch.subsamples();
    const auto* const* rows = fadingRows.data() + firstSample;
    auto& weights = block.weights[b];
    for (int i = 0; i < n; ++i)
    {
        const auto& row = rows[i][b];
        if (const int count = fadingLoads[(size_t) (firstSample + i)][b])
            loadForwardSnapshot (b, row, count, fadingDesigns[(size_t) (firstSample + i)].of (b));
        const BandPath bandPath = pathOf (row);
        weights.updateForward (bandPath, row.routing(), bands.fadeLength);
        if (block.bypassedCall)
            continue;
        for (int j = 0; j < factor; ++j)
        {
            auto& x = sub[(firstSample + i) * factor + j];
            runBandForward (x.a, x.b, bandPath, weights, forward.filters (b));
        }
    }
}

void LinearPhaseCycle::keepTailSnapshots (const BlockState& block) noexcept
{
    BandSnapshot tail[numBands];
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        list->storeDesign (fillSlot, BlockList::tailPosition, (int) b, bands.coef[b]);
        keepBandSnapshot (tail[b], b, block);
    }
    // With upsampling the list's last subsample has its own snapshot, with the countdowns
    // after the last input sample's step.
    if (list->getFactor() > 1)
        list->keepTailSnapshots (fillSlot, tail);
}

bool LinearPhaseCycle::forwardSettledOn (const BandSnapshot* out) const noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (out[b].anyFade() || (out[b].flags & snapshotOnMask) != onFlags (forwardPath[b]) || forwardPath[b].isFading())
            return false;
    return true;
}

//==============================================================================
void LinearPhaseCycle::startWalk (Walk& w, const BlockState& block, int count, int muteCountdown) noexcept
{
    w.factor = list->getFactor();
    w.last = list->getBlockLength() - 1;
    w.first = listPosition;
    w.pending = 0;
    w.steadyKept = false;
    StereoSample* sub = stretch.subsamples();

    // The input goes into the list; the signal and the dry pair come out of it two cycles
    // later (nothing in the first two cycles of a list, and no signal while muted).
    const int factor = w.factor, first = w.first;
    dsp::copyPairs (&stretch.in[0].a, count, &list->input (fillSlot, first).a);
    dsp::copyPairs (warmedUp ? &list->input (outputSlot, first).a : nullptr, count, &stretch.dryIn[0].a);
    const int silent = warmedUp ? std::min (count, muteCountdown) : count;
    const StereoSample* ready = list->output (readyBuffer) + (size_t) first * (size_t) factor;
    dsp::copyPairs (nullptr, silent * factor, &sub[0].a);
    dsp::addPairs (&ready[silent * factor].a, &list->ringing()[(size_t) first * (size_t) factor + (size_t) (silent * factor)].a,
                   (count - silent) * factor, &sub[silent * factor].a);

    // Without crossfades, ramps or saved designs every band's snapshot is the same at each
    // input sample of the stretch (crossfades and ramps start only at a block's start).
    w.steadyBands = true;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        w.steadyBands = w.steadyBands && ! bands.path[b].isFading() && ! follower.isRamping (b) && bands.savedSerial[b] == 0;
    if (w.steadyBands)
    {
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            bands.path[b].updateFlags (block.routing[b]);
            keepBandSnapshot (w.steadyRow[b], b, block);
        }
    }
    keepSlotUniformity (w.steadyBands ? w.steadyRow : nullptr);

    // An output slot filled with one snapshot throughout changes nothing between its first
    // and its last input sample, once the forward chain's paths are those of its snapshot.
    w.outputUniform = slotUniform[(size_t) outputSlot] && stretchesEnabled;
    w.settled = w.outputUniform && first != 0 && forwardSettledOn (outputRowAt (first).settings);
}

inline void LinearPhaseCycle::walkSample (BlockState& block, Walk& w, int i) noexcept
{
    const int p = w.first + i;
    const int factor = w.factor;
    const OutputRow out = outputRowAt (p);

    // Output snapshots without countdowns or new flags leave the forward chain's paths as they
    // are, so those samples run together over a stretch; new designs that keep the filters'
    // section counts go into it at their samples. Otherwise the sample runs on its own, or the
    // stretch ends before it.
    const bool quick = w.settled && p != 0 && p != w.last;
    const auto change = quick ? ForwardChange::none : forwardChangeAt (out);
    const bool quiet = change != ForwardChange::paths;
    bool split = ! quiet;
    if (change == ForwardChange::designs)
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            const int count = out.designs.count[b];
            split = split || (count != 0 && (count != forward.forwardA[b].getNumSections() || count != forward.forwardB[b].getNumSections()));
        }

    // Samples whose paths change (crossfades) gather into a run that goes through the chain
    // band by band once it ends: the bands without crossfades in the wavefront, the others
    // sample by sample.
    const bool inRun = ! quiet && stretchesEnabled;
    if (! inRun && fadingRunStart >= 0)
    {
        runFadingStretch (block, fadingRunStart, i);
        fadingRunStart = -1;
        w.pending = i * factor;
    }
    if (inRun)
    {
        if (fadingRunStart < 0)
        {
            runForwardStretch (block, w.pending, i * factor);
            fadingRunStart = i;
        }
        fadingRows[(size_t) i] = out.settings;
        fadingDesigns[(size_t) i] = out.designs;
    }
    else if (split)
    {
        runForwardStretch (block, w.pending, i * factor);
        w.pending = (quiet ? i : i + 1) * factor;
    }

    if (w.steadyBands && change == ForwardChange::none && p != 0)
    {
        keepSteadySettings (w, p);
    }
    else
    {
        if (const uint32_t changed = takeSnapshots (block, w, i, out, inRun, split, quiet))
            forwardChanges[(size_t) numForwardChanges++] = { -i * factor, changed, out.designs.designs };
        w.settled = w.outputUniform && forwardSettledOn (out.settings);
    }

    if (p == w.last)
        keepTailSnapshots (block);
    if (! quiet && ! inRun)
        runForwardSubsamples (block, i * factor, (i + 1) * factor);
}

void LinearPhaseCycle::run (BlockState& block, int count, int muteCountdown) noexcept
{
    Walk w;
    startWalk (w, block, count, muteCountdown);
    for (int i = 0; i < count; ++i)
    {
        // Where the output slot is settled and the bands are steady, nothing changes between
        // the list's first and last input samples: the walk goes on to the next that can.
        const int p = w.first + i;
        if (w.settled && w.steadyBands && fadingRunStart < 0 && p != 0 && p != w.last)
        {
            keepSteadySettings (w, p);
            i = std::min (count, w.last - w.first) - 1;
            continue;
        }
        walkSample (block, w, i);
    }
    finishWalk (block, w, count);

    if (listPosition == list->getBlockLength())
        reversePass (block.bypassedCall);
}

void LinearPhaseCycle::keepSteadySettings (Walk& w, int p) noexcept
{
    // Every input sample of the stretch has these settings: one row holds them all.
    if (! w.steadyKept)
        list->keepSettings (fillSlot, p, w.steadyRow);
    w.steadyKept = true;
}

uint32_t LinearPhaseCycle::takeSnapshots (BlockState& block, const Walk& w, int i, const OutputRow& out, bool inRun, bool split, bool quiet) noexcept
{
    // Per band: what the output snapshot loads into the forward chain (now, deferred to the
    // stretch's end, or when the band's turn in a run comes), and the fill snapshot of now.
    const int p = w.first + i;
    BandSnapshot fill[numBands];
    uint32_t changed = 0;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto& bandPath = bands.path[b];
        if (p == 0)
            list->storeDesign (fillSlot, 0, (int) b, bands.coef[b]);
        if (bandPath.fadeCoef == 0)
            bands.savedSerial[b] = 0;

        bandPath.updateFlags (block.routing[b]);

        const auto& o = out.settings[b];
        const int count = out.designs.count[b];
        fadingLoads[(size_t) i][b] = (uint8_t) count;
        if (count != 0 && ! inRun)
        {
            const double* design = out.designs.of (b);
            if (split)
            {
                loadForwardSnapshot (b, o, count, design);
            }
            else
            {
                // A design that the filters hold already (the list's first and last samples
                // carry one every cycle) changes nothing.
                const bool held = pendingForwardDesign[b] == nullptr && forward.forwardA[b].holds (design, count)
                                  && forward.forwardB[b].holds (design, count);
                pendingForwardDesign[b] = held ? nullptr : design;
                changed |= held ? 0u : 1u << b;
            }
        }
        if (! quiet)
        {
            forwardPath[b] = pathOf (o);
            if (! inRun)
                block.weights[b].updateForward (forwardPath[b], o.routing(), bands.fadeLength);
        }
        keepBandSnapshot (fill[b], b, block);

        bandPath.countDown();
        if (follower.isRamping (b))
        {
            follower.design (bands, (int) b);
            list->storeDesign (fillSlot, p, (int) b, bands.coef[b]);
        }
    }
    list->keepSettings (fillSlot, p, fill);
    return changed;
}

void LinearPhaseCycle::finishWalk (BlockState& block, Walk& w, int count) noexcept
{
    if (fadingRunStart >= 0)
    {
        runFadingStretch (block, fadingRunStart, count);
        fadingRunStart = -1;
    }
    else
    {
        runForwardStretch (block, w.pending, count * w.factor);
    }

    if (stretchesEnabled)
    {
        stretch.decimate (block, count, stretch.dryIn);
    }
    else
    {
        const StereoSample* sub = stretch.subsamples();
        for (int i = 0, n = 0; i < count; ++i)
            for (int j = 0; j < w.factor; ++j, ++n)
                stretch.decimateOrPass (block, i, j, sub[n].a, sub[n].b, j == 0 ? stretch.dryIn[i].a : 0.0, j == 0 ? stretch.dryIn[i].b : 0.0);
    }

    listPosition += count;
}

void LinearPhaseCycle::keepSlotUniformity (const BandSnapshot* steadyRow) noexcept
{
    // A slot is uniform while every stretch of its cycle repeats the first one's snapshot
    // without crossfades, ramps or saved designs: its designs are then those of its first
    // and last input samples, and they are the same.
    const auto slot = (size_t) fillSlot;
    if (steadyRow == nullptr)
    {
        slotUniform[slot] = false;
    }
    else if (! slotRowKept[slot])
    {
        std::copy (steadyRow, steadyRow + numBands, slotRow[slot].begin());
        slotRowKept[slot] = true;
    }
    else if (slotUniform[slot])
    {
        slotUniform[slot] = std::memcmp (steadyRow, slotRow[slot].data(), sizeof (BandSnapshot) * numBands) == 0;
    }
}

void LinearPhaseCycle::startFillingSlot() noexcept
{
    // The slot to fill was output in the cycle just ended: nothing reads its rows again.
    slotUniform[(size_t) fillSlot] = true;
    slotRowKept[(size_t) fillSlot] = false;
    if (list != nullptr)
    {
        list->startSlot (fillSlot);
        outputRows.start (*list, outputSlot);
    }
}

//==============================================================================
void LinearPhaseCycle::reversePass (bool bypassedCall) noexcept
{
    // The buffer played in the cycle just ended takes this block's reversed output, and the
    // ringing buffer what this block leaves over the block before; the next cycle plays the
    // other buffer, which holds the block before, plus that ringing.
    reverse.start (*list, fillSlot, bypassedCall);
    reverse.walk (fillSlot, slotUniform[(size_t) fillSlot], list->output (readyBuffer), false);
    reverse.walk (previousSlot, slotUniform[(size_t) previousSlot], list->ringing(), true);
    readyBuffer = 1 - readyBuffer;

    fillSlot = outputSlot;
    previousSlot = (fillSlot + 2) % 3;
    outputSlot = (fillSlot + 1) % 3;
    if (fillSlot == 2)
        warmedUp = true;
    listPosition = 0;
    startFillingSlot();
}

} // namespace tessaline
