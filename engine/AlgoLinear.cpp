// The engine's linear-phase modes: the block list's duties per block and input sample, the
// forward chain on what the list gives back two cycles later, and the time-reversed pass at
// the end of every cycle.

#include "engine/Algo.h"

#include "dsp/StereoPairs.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessaline
{

namespace
{
using Snap = BandSnapshot;
constexpr uint8_t onMask = Snap::onLBit | Snap::onRBit | Snap::onMBit | Snap::onSBit;

uint8_t onFlags (const BandPath& p) noexcept
{
    return (uint8_t) ((p.onL ? Snap::onLBit : 0) | (p.onR ? Snap::onRBit : 0)
                      | (p.onM ? Snap::onMBit : 0) | (p.onS ? Snap::onSBit : 0));
}

BandPath pathOf (const Snap& s) noexcept
{
    BandPath p;
    p.onL = (s.flags & Snap::onLBit) != 0;
    p.onR = (s.flags & Snap::onRBit) != 0;
    p.onM = (s.flags & Snap::onMBit) != 0;
    p.onS = (s.flags & Snap::onSBit) != 0;
    p.fadeL = s.fade[Snap::fadeL];
    p.fadeR = s.fade[Snap::fadeR];
    p.fadeMS = s.fade[Snap::fadeMS];
    p.fadeLinP = s.fade[Snap::fadeLinP];
    p.fadeCoef = s.fade[Snap::fadeCoef];
    return p;
}

int factorShift (int factor) noexcept
{
    return factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0;
}
} // namespace

//==============================================================================
std::unique_ptr<Algo::SetupStorage> Algo::makeStorage (int blockLength, int factor)
{
    auto storage = std::make_unique<SetupStorage>();
    storage->blockLength = blockLength;
    storage->factor = factor;
    if (blockLength > 0)
    {
        storage->list = std::make_unique<BlockList> (blockLength, factor);
        storage->designChanges.resize ((size_t) blockLength + 1); // one per snapshot node at most
        storage->fadingVisits.resize ((size_t) blockLength + 1);
    }
    return storage;
}

void Algo::swapStorage (SetupStorage& other) noexcept
{
    // The new list starts from its first node, silent for two cycles.
    std::swap (blockList, other.list);
    std::swap (designChanges, other.designChanges);
    std::swap (fadingVisits, other.fadingVisits);
    numFadingVisits = 0;
    numDesignChanges = 0;
    resetCycle();

    for (size_t b = 0; b < (size_t) numBands; ++b)
        savedSerial[b] = savedSerial[b] != 0 && blockList != nullptr ? blockList->keepSavedDesign ((int) b, savedCoef[b]) : 0;
}

void Algo::replaceList (int newBlockLength, int factor)
{
    // The audio thread is outside the list while the set-up holds the lock, so the old list
    // goes at once, before the new one is allocated: only one exists at any time.
    {
        SetupStorage old;
        swapStorage (old);
    }
    auto fresh = makeStorage (newBlockLength, factor);
    swapStorage (*fresh);
}

void Algo::resetCycle() noexcept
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

void Algo::detectLinearBandChanges (int band, bool linP, int slope, int type) noexcept
{
    const auto b = (size_t) band;
    if (linP == lastLinP[b] && slope == lastSlope[b] && type == lastType[b])
        return;

    auto& list = *blockList;
    auto& p = path[b];
    const auto k = (uint32_t) fadeLength;
    const bool switchedOn = linP && ! lastLinP[b];
    const bool switchedOff = ! linP && lastLinP[b];

    if (linP != lastLinP[b] && p.fadeLinP == 0)
        p.fadeLinP = k;
    slotUniform[(size_t) fillSlot] = false; // designs in the middle of the cycle

    // The input sample before the cursor ends the old design for the reversed pass. With
    // upsampling that node carries no snapshot; the saved design plays that part there.
    if (list.getFactor() == 1 && listPosition > 0)
        list.storeDesign (fillSlot, listPosition - 1, band, bandCoef[b]);

    auto keepSaved = [&]
    {
        savedCoef[b] = bandCoef[b];
        savedSerial[b] = list.keepSavedDesign (band, savedCoef[b]);
    };

    if (switchedOff || slope != lastSlope[b] || type != lastType[b])
        keepSaved();
    designBands (band);
    if (switchedOn)
        keepSaved();

    list.storeDesign (fillSlot, listPosition, band, bandCoef[b]);
    if (p.fadeCoef == 0)
        p.fadeCoef = k;

    lastLinP[b] = linP;
    lastSlope[b] = slope;
    lastType[b] = type;
}

//==============================================================================
void Algo::keepBandSnapshot (BandSnapshot& s, size_t band, const BlockState& block) const noexcept
{
    const auto& p = path[band];
    const int routing = block.routing[band];
    s.flags = (uint8_t) ((routing >= 0 && routing <= routingSide ? routing : routingOff)
                         | (block.linP[band] ? Snap::linPBit : 0) | onFlags (p));
    s.fade[Snap::fadeL] = (uint16_t) p.fadeL;
    s.fade[Snap::fadeR] = (uint16_t) p.fadeR;
    s.fade[Snap::fadeMS] = (uint16_t) p.fadeMS;
    s.fade[Snap::fadeLinP] = (uint16_t) p.fadeLinP;
    s.fade[Snap::fadeCoef] = (uint16_t) p.fadeCoef;
    s.saved = savedSerial[band];
}

Algo::ForwardChange Algo::forwardChangeAt (const BandSnapshot* out) const noexcept
{
    if (! stretchesEnabled)
        return ForwardChange::paths;

    auto change = ForwardChange::none;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& o = out[b];
        if (o.anyFade() || (o.flags & onMask) != onFlags (forwardPath[b]) || forwardPath[b].isFading())
            return ForwardChange::paths;
        if (o.designCount != 0)
            change = ForwardChange::designs;
    }
    return change;
}

void Algo::loadForwardSnapshot (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept
{
    // A coefficient crossfade that started at this node: the running filters carry on as the
    // previous ones, and the current ones restart from rest.
    if (fadeLength > 0 && s.fade[Snap::fadeCoef] == fadeLength)
    {
        previousForwardA[band] = forwardA[band];
        previousForwardB[band] = forwardB[band];
        for (auto* f : { &forwardA[band], &forwardB[band] })
        {
            f->setNumSections (s.designCount);
            f->reset();
        }
    }
    forwardA[band].loadResizing (design, s.designCount);
    forwardB[band].loadResizing (design, s.designCount);
    if (! keepDesign)
        s.designCount = 0;
}

void Algo::deferForwardDesign (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept
{
    pendingForwardDesign[band] = design;
    if (! keepDesign)
        s.designCount = 0;
}

void Algo::runForwardStretch (const BlockState& block, int firstSubsample, int endSubsample) noexcept
{
    const int numChanges = std::exchange (numForwardChanges, 0);
    if (endSubsample > firstSubsample && ! block.bypassedCall)
    {
        std::array<size_t, numBands> all;
        for (size_t b = 0; b < all.size(); ++b)
            all[b] = b;
        keepForwardProgram (all.data(), numBands, forwardPath.data(), true);
        forwardProgram.run (subsamples() + firstSubsample, endSubsample - firstSubsample, forwardChanges.data(), numChanges,
                            -firstSubsample);
    }

    // The filters take the stretch's last designs, which the program took at their samples.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (const double* design = std::exchange (pendingForwardDesign[b], nullptr))
        {
            forwardA[b].loadResizing (design, forwardA[b].getNumSections());
            forwardB[b].loadResizing (design, forwardB[b].getNumSections());
        }
    }
}

void Algo::runForwardSubsamples (BlockState& block, int firstSubsample, int endSubsample) noexcept
{
    if (block.bypassedCall)
        return;

    for (int n = firstSubsample; n < endSubsample; ++n)
    {
        auto& s = subsamples()[n];
        for (size_t b = 0; b < (size_t) numBands; ++b)
            runBandForward (s.a, s.b, forwardPath[b], block.weights[b],
                            { forwardA[b], forwardB[b], previousForwardA[b], previousForwardB[b] });
    }
}

void Algo::runFadingStretch (BlockState& block, int firstSample, int endSample) noexcept
{
    auto& list = *blockList;
    const int factor = list.getFactor();
    const int n = endSample - firstSample;
    StereoSample* sub = subsamples();
    const auto* const* rows = fadingRows.data() + firstSample;

    // A band keeps the wavefront if its snapshots neither fade nor change its paths nor load
    // anything over the run.
    std::array<bool, numBands> steady {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const uint8_t flags = rows[0][b].flags & onMask;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = ! rows[i][b].anyFade() && (rows[i][b].flags & onMask) == flags && fadingLoads[(size_t) (firstSample + i)][b] == 0;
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
        forwardProgram.clear();
        for (size_t m = 0; m < segmentSize; ++m)
            forwardProgram.addBand ((int) segment[m], pathOf (rows[0][segment[m]]), forwardA[segment[m]], forwardB[segment[m]]);
        forwardProgram.run (sub + firstSample * factor, n * factor);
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

        // The band on its own, sample by sample: what each sample's snapshot loads, its
        // paths and weights, then its subsamples.
        auto& weights = block.weights[b];
        for (int i = 0; i < n; ++i)
        {
            const auto& row = rows[i][b];
            const int p = listPosition + firstSample + i;
            if (const int count = fadingLoads[(size_t) (firstSample + i)][b])
            {
                BandSnapshot s = row;
                s.designCount = (uint8_t) count;
                loadForwardSnapshot (b, s, list.design (outputSlot, p, (int) b), true);
            }
            const BandPath bandPath = pathOf (row);
            weights.updateForward (bandPath, row.routing(), fadeLength);
            if (block.bypassedCall)
                continue;
            for (int j = 0; j < factor; ++j)
            {
                auto& x = sub[(firstSample + i) * factor + j];
                runBandForward (x.a, x.b, bandPath, weights, { forwardA[b], forwardB[b], previousForwardA[b], previousForwardB[b] });
            }
        }
    }
    runSegment();
    forwardProgramKept = false;
}

void Algo::keepTailSnapshots (const BlockState& block) noexcept
{
    auto& list = *blockList;
    BandSnapshot* tail = list.tailSnapshots (fillSlot);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        list.storeDesign (fillSlot, BlockList::tailPosition, (int) b, bandCoef[b]);
        // With upsampling the list's last subsample has its own snapshot, with the countdowns
        // after the last input sample's step.
        if (list.getFactor() > 1)
            keepBandSnapshot (tail[b], b, block);
    }
}

bool Algo::forwardSettledOn (const BandSnapshot* out) const noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (out[b].anyFade() || (out[b].flags & onMask) != onFlags (forwardPath[b]) || forwardPath[b].isFading())
            return false;
    return true;
}

void Algo::runLinearChunk (BlockState& block, int count) noexcept
{
    auto& list = *blockList;
    const int factor = list.getFactor();
    const int last = list.getBlockLength() - 1;
    const int first = listPosition;
    StereoSample* sub = subsamples();
    int pending = 0; // the first subsample not yet through the forward chain

    // The input goes into the list; the signal and the dry pair come out of it two cycles
    // later (nothing in the first two cycles of a list, and no signal while muted).
    dsp::copyPairs (&chunkIn[0].a, count, &list.input (fillSlot, first).a);
    dsp::copyPairs (warmedUp ? &list.input (outputSlot, first).a : nullptr, count, &chunkDryIn[0].a);
    const int silent = warmedUp ? std::min (count, muteCountdown) : count;
    const StereoSample* ready = list.output (readyBuffer) + (size_t) first * (size_t) factor;
    dsp::copyPairs (nullptr, silent * factor, &sub[0].a);
    dsp::addPairs (&ready[silent * factor].a, &list.ringing()[(size_t) first * (size_t) factor + (size_t) (silent * factor)].a,
                   (count - silent) * factor, &sub[silent * factor].a);

    // Without crossfades, ramps or saved designs every band's snapshot is the same at each
    // input sample of the stretch (crossfades and ramps start only at a block's start).
    bool steadyBands = true;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        steadyBands = steadyBands && ! path[b].isFading() && ! isRamping (b) && savedSerial[b] == 0;
    BandSnapshot steadyRow[numBands];
    if (steadyBands)
    {
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            path[b].updateFlags (block.routing[b]);
            keepBandSnapshot (steadyRow[b], b, block);
        }
    }
    keepSlotUniformity (steadyBands ? steadyRow : nullptr);

    // An output slot filled with one snapshot throughout changes nothing between its first
    // and its last input sample, once the forward chain's paths are those of its snapshot.
    const bool outputUniform = slotUniform[(size_t) outputSlot] && stretchesEnabled;
    bool settled = outputUniform && first != 0 && forwardSettledOn (list.snapshots (outputSlot, first));

    for (int i = 0; i < count; ++i)
    {
        const int p = first + i;
        BandSnapshot* out = list.snapshots (outputSlot, p);
        BandSnapshot* fill = list.snapshots (fillSlot, p);

        // Output snapshots without countdowns or new flags leave the forward chain's paths
        // as they are, so those samples run together over a stretch; new designs that keep
        // the filters' section counts go into it at their samples. Otherwise the sample runs
        // on its own, or the stretch ends before it.
        const bool quick = settled && p != 0 && p != last;
        const auto change = quick ? ForwardChange::none : forwardChangeAt (out);
        const bool quiet = change != ForwardChange::paths;
        bool split = ! quiet;
        if (change == ForwardChange::designs)
            for (size_t b = 0; b < (size_t) numBands; ++b)
                split = split || (out[b].designCount != 0 && (out[b].designCount != forwardA[b].getNumSections()
                                                              || out[b].designCount != forwardB[b].getNumSections()));

        // Samples whose paths change (crossfades) gather into a run that goes through the
        // chain band by band once it ends: the bands without crossfades in the wavefront, the
        // others sample by sample.
        const bool inRun = ! quiet && stretchesEnabled;
        if (! inRun && fadingRunStart >= 0)
        {
            runFadingStretch (block, fadingRunStart, i);
            fadingRunStart = -1;
            pending = i * factor;
        }
        if (inRun)
        {
            if (fadingRunStart < 0)
            {
                runForwardStretch (block, pending, i * factor);
                fadingRunStart = i;
            }
            fadingRows[(size_t) i] = out;
        }
        else if (split)
        {
            runForwardStretch (block, pending, i * factor);
            pending = (quiet ? i : i + 1) * factor;
        }

        if (steadyBands && change == ForwardChange::none && p != 0)
        {
            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                const auto designCount = fill[b].designCount;
                fill[b] = steadyRow[b];
                fill[b].designCount = designCount;
            }
        }
        else
        {
            uint32_t changed = 0;
            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                auto& bandPath = path[b];
                if (p == 0)
                    list.storeDesign (fillSlot, 0, (int) b, bandCoef[b]);
                if (bandPath.fadeCoef == 0)
                    savedSerial[b] = 0;

                bandPath.updateFlags (block.routing[b]);

                auto& o = out[b];
                fadingLoads[(size_t) i][b] = 0;
                if (o.designCount != 0)
                {
                    const bool keepDesign = p == 0 || (factor == 1 && p == last);
                    if (inRun)
                    {
                        // Loaded when the band's turn in the run comes.
                        fadingLoads[(size_t) i][b] = o.designCount;
                        if (! keepDesign)
                            o.designCount = 0;
                    }
                    else if (split)
                    {
                        loadForwardSnapshot (b, o, list.design (outputSlot, p, (int) b), keepDesign);
                    }
                    else
                    {
                        // A design that the filters hold already (the list's first and last
                        // samples carry one every cycle) changes nothing.
                        const double* design = list.design (outputSlot, p, (int) b);
                        const bool held = pendingForwardDesign[b] == nullptr && forwardA[b].holds (design, o.designCount)
                                          && forwardB[b].holds (design, o.designCount);
                        deferForwardDesign (b, o, held ? nullptr : design, keepDesign);
                        changed |= held ? 0u : 1u << b;
                    }
                }
                if (! quiet)
                {
                    forwardPath[b] = pathOf (o);
                    if (! inRun)
                        block.weights[b].updateForward (forwardPath[b], o.routing(), fadeLength);
                }
                keepBandSnapshot (fill[b], b, block);

                bandPath.countDown();
                if (isRamping (b))
                {
                    designBands ((int) b);
                    list.storeDesign (fillSlot, p, (int) b, bandCoef[b]);
                }
            }
            if (changed != 0)
                forwardChanges[(size_t) numForwardChanges++] = { -i * factor, changed, list.design (outputSlot, p, 0) };
            settled = outputUniform && forwardSettledOn (out);
        }

        if (p == last)
            keepTailSnapshots (block);
        if (! quiet && ! inRun)
            runForwardSubsamples (block, i * factor, (i + 1) * factor);
    }
    if (fadingRunStart >= 0)
    {
        runFadingStretch (block, fadingRunStart, count);
        fadingRunStart = -1;
    }
    else
    {
        runForwardStretch (block, pending, count * factor);
    }

    if (stretchesEnabled)
    {
        decimateChunk (block, count, chunkDryIn);
    }
    else
    {
        for (int i = 0, n = 0; i < count; ++i)
            for (int j = 0; j < factor; ++j, ++n)
                decimateOrPass (block, i, j, sub[n].a, sub[n].b, j == 0 ? chunkDryIn[i].a : 0.0, j == 0 ? chunkDryIn[i].b : 0.0);
    }

    listPosition += count;
}

void Algo::keepSlotUniformity (const BandSnapshot* steadyRow) noexcept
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

void Algo::startFillingSlot() noexcept
{
    slotUniform[(size_t) fillSlot] = true;
    slotRowKept[(size_t) fillSlot] = false;
}

//==============================================================================
void Algo::reversePass (bool bypassedCall) noexcept
{
    auto& list = *blockList;

    // Every pass starts its filters from rest, with the section counts of the list's end.
    const BandSnapshot* tail = list.tailSnapshots (fillSlot);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto* saved = list.findSavedDesign ((int) b, tail[b].saved);
        const int count = saved != nullptr ? saved->count : tail[b].designCount;
        for (auto* f : { &reverseA[b], &reverseB[b] })
        {
            if (count > 0)
                f->setNumSections (count);
            f->reset();
        }
    }
    reverseWeights.fill (BandWeights());
    reverseFiltering = ! bypassedCall;

    // The buffer played in the cycle just ended takes this block's reversed output, and the
    // ringing buffer what this block leaves over the block before; the next cycle plays the
    // other buffer, which holds the block before, plus that ringing.
    reverseWalk (fillSlot, list.output (readyBuffer), false);
    reverseWalk (previousSlot, list.ringing(), true);
    readyBuffer = 1 - readyBuffer;

    fillSlot = outputSlot;
    previousSlot = (fillSlot + 2) % 3;
    outputSlot = (fillSlot + 1) % 3;
    if (fillSlot == 2)
        warmedUp = true;
    listPosition = 0;
    startFillingSlot();
}

void Algo::reverseWalk (int slot, StereoSample* x, bool ringing) noexcept
{
    auto& list = *blockList;
    const int factor = list.getFactor(), length = list.getBlockLength();
    reverseSteady = false;
    int stretchTop = -1; // the highest node of the steady stretch not yet run

    // Settings are taken at the list's last node and at the first node of every input
    // sample, walking backward; the nodes in between keep the last ones met.
    auto visit = [&] (const BandSnapshot* snaps, const double* designs, int hi, int lo)
    {
        // Snapshots like the last ones met ask for what those asked for.
        auto change = ReverseChange::settings;
        if (reverseSteady)
        {
            if (! lastVisitKept || std::memcmp (snaps, lastVisit.data(), sizeof (BandSnapshot) * numBands) != 0)
            {
                lastVisitChange = reverseChangeAt (snaps, lastVisitDesigned);
                std::copy (snaps, snaps + numBands, lastVisit.begin());
                lastVisitKept = true;
            }
            change = lastVisitChange;
        }
        if (change == ReverseChange::none)
        {
            if (stretchTop < 0)
                stretchTop = hi;
            return;
        }

        // While bands ramp, every input sample brings new designs: the stretch goes on, and
        // the program takes them up as it reaches this node.
        if (change == ReverseChange::designs && stretchTop >= 0 && numDesignChanges < (int) designChanges.size())
        {
            designChanges[(size_t) numDesignChanges++] = { hi, lastVisitDesigned, designs };
            return;
        }

        if (stretchTop >= 0)
            runReverseProgram (x, hi + 1, stretchTop, ringing);
        stretchTop = -1;

        takeReverseSettings (snaps);
        lastVisitKept = false;
        bool steady = true;
        for (size_t b = 0; b < (size_t) numBands; ++b)
            steady = steady && ! (reverseTakesPart[b] && reversePath[b].isFading());

        // Nodes whose bands crossfade gather into a run that goes through the chain band by
        // band once it ends: the bands without crossfades in the wavefront.
        if (! steady && stretchesEnabled && numFadingVisits < (int) fadingVisits.size())
        {
            fadingVisits[(size_t) numFadingVisits++] = { snaps, designs, hi, lo };
            reverseSteady = false;
            return;
        }
        if (numFadingVisits > 0)
            runFadingNodes (x, ringing);

        for (size_t b = 0; b < (size_t) numBands; ++b)
            loadReverseBand (b, snaps[b], designs + 5 * b);
        reverseSteady = steady && stretchesEnabled;
        if (reverseSteady)
        {
            buildReverseProgram();
            stretchTop = hi;
        }
        else
        {
            runReverseNodes (x, lo, hi, ringing);
        }
    };

    // In a uniform slot the settings met at the list's end hold for every node before it.
    int p = length - 1;
    if (factor > 1)
        visit (list.tailSnapshots (slot), list.tailDesign (slot, 0), length * factor - 1, (length - 1) * factor + 1);
    else
    {
        visit (list.snapshots (slot, p), list.design (slot, p, 0), p, p);
        --p;
    }
    if (! (slotUniform[(size_t) slot] && reverseSteady))
        for (; p >= 0; --p)
            visit (list.snapshots (slot, p), list.design (slot, p, 0), p * factor, p == 0 ? 0 : (p - 1) * factor + 1);
    if (numFadingVisits > 0)
        runFadingNodes (x, ringing);
    if (stretchTop >= 0)
        runReverseProgram (x, 0, stretchTop, ringing);
}

Algo::ReverseChange Algo::reverseChangeAt (const BandSnapshot* snaps, uint32_t& designed) const noexcept
{
    auto change = ReverseChange::none;
    designed = 0;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& s = snaps[b];
        if (s.flags != reverseFlags[b])
            return ReverseChange::settings;
        if (! s.linP() && s.fade[Snap::fadeLinP] == 0)
            continue; // stays out of the reversed chain
        if (s.anyFade() || s.saved != 0)
            return ReverseChange::settings;
        if (s.designCount != 0)
        {
            // A design that keeps the section counts goes into the program at its node (one
            // the filters already hold changes nothing there); any other ends the stretch.
            if (s.designCount != reverseA[b].getNumSections() || s.designCount != reverseB[b].getNumSections())
                return ReverseChange::settings;
            change = ReverseChange::designs;
            designed |= 1u << b;
        }
    }
    return change;
}

void Algo::settleReverseDesigns (const StageProgram::CoefficientChange* changes, int count) noexcept
{
    // Each band's filters take the last design that a change gave it.
    uint32_t unsettled = (1u << numBands) - 1;
    for (int i = count - 1; i >= 0 && unsettled != 0; --i)
    {
        for (uint32_t bands = changes[i].mask & unsettled; bands != 0; bands &= bands - 1)
        {
            const auto b = (size_t) __builtin_ctz (bands);
            const double* design = changes[i].designs + 5 * b;
            reverseA[b].loadResizing (design, reverseA[b].getNumSections());
            reverseB[b].loadResizing (design, reverseB[b].getNumSections());
        }
        unsettled &= ~changes[i].mask;
    }
}

void Algo::takeReverseSettings (const BandSnapshot* snaps) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& s = snaps[b];
        reverseFlags[b] = s.flags;
        reversePath[b] = pathOf (s);
        reverseTakesPart[b] = s.linP() || s.fade[Snap::fadeLinP] > 0;
    }
}

void Algo::loadReverseBand (size_t b, const BandSnapshot& s, const double* design) noexcept
{
    const bool linP = s.linP();
    const auto linPFade = s.fade[Snap::fadeLinP];
    if (! linP && linPFade == 0)
        return; // out of the reversed chain

    // The walk meets a coefficient crossfade at its last sample first: the filters with the
    // new design carry on as the previous ones, the current ones restart with the old.
    const auto* saved = blockList->findSavedDesign ((int) b, s.saved);
    if (linPFade == 0 && s.fade[Snap::fadeCoef] == 1 && saved != nullptr)
    {
        previousReverseA[b] = reverseA[b];
        previousReverseB[b] = reverseB[b];
        for (auto* f : { &reverseA[b], &reverseB[b] })
        {
            f->setNumSections (saved->count);
            f->reset();
        }
    }

    if (saved != nullptr)
    {
        reverseA[b].loadResizing (saved->coefficients, saved->count);
        reverseB[b].loadResizing (saved->coefficients, saved->count);
    }
    else if (s.designCount != 0)
    {
        reverseA[b].loadResizing (design, s.designCount);
        reverseB[b].loadResizing (design, s.designCount);
    }
    reverseWeights[b].updateReverse (pathOf (s), s.routing(), linP, fadeLength);
}

void Algo::buildReverseProgram() noexcept
{
    program.clear();
    if (! reverseFiltering)
        return;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (reverseTakesPart[b])
            program.addBand ((int) b, reversePath[b], reverseA[b], reverseB[b]);
}

StereoSample Algo::reverseSource (int node, bool ringing) noexcept
{
    const int factor = blockList->getFactor();
    if (ringing || (node & (factor - 1)) != 0)
        return {};
    return blockList->input (fillSlot, node >> factorShift (factor));
}

void Algo::runReverseProgram (StereoSample* x, int lo, int hi, bool ringing) noexcept
{
    const int numChanges = numDesignChanges;
    numDesignChanges = 0;
    settleReverseDesigns (designChanges.data(), numChanges);

    // The block's input goes into its nodes and the program runs backward through them in
    // place; the ringing starts from silence.
    if (! ringing || program.isEmpty())
        fillReverseNodes (x, lo, hi, ringing);
    program.run (x + hi, hi - lo + 1, designChanges.data(), numChanges, hi,
                 ringing ? StageProgram::Flow::ringing : StageProgram::Flow::backward);
}

void Algo::fillReverseNodes (StereoSample* x, int lo, int hi, bool silence) noexcept
{
    // Zero, but where a node carries an input sample of the block.
    const int factor = blockList->getFactor();
    const int shift = factorShift (factor);
    if (factor == 1 && ! silence)
    {
        dsp::copyPairs (&blockList->input (fillSlot, lo).a, hi - lo + 1, &x[lo].a);
        return;
    }
    dsp::copyPairs (nullptr, hi - lo + 1, &x[lo].a);
    if (! silence)
        for (int q = ((lo + factor - 1) >> shift) << shift; q <= hi; q += factor)
            x[q] = blockList->input (fillSlot, q >> shift);
}

void Algo::runFadingNodes (StereoSample* x, bool ringing) noexcept
{
    const auto* visits = fadingVisits.data();
    const int numVisits = std::exchange (numFadingVisits, 0);
    const int top = visits[0].hi, bottom = visits[numVisits - 1].lo;
    fillReverseNodes (x, bottom, top, ringing);

    // A band keeps the wavefront if it takes part throughout without fading, changing its
    // paths or loading anything; a band that never takes part is left alone.
    std::array<bool, numBands> steady {}, absent {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& first = visits[0].snaps[b];
        bool same = true, out = true;
        for (int v = 0; v < numVisits; ++v)
        {
            const auto& s = visits[v].snaps[b];
            const bool takesPart = s.linP() || s.fade[Snap::fadeLinP] > 0;
            out = out && ! takesPart;
            same = same && takesPart && ! s.anyFade() && s.saved == 0 && s.designCount == 0 && s.flags == first.flags;
        }
        steady[b] = same;
        absent[b] = out;
    }

    std::array<size_t, numBands> segment {};
    size_t segmentSize = 0;
    auto runSegment = [&]
    {
        if (segmentSize > 0 && reverseFiltering)
        {
            program.clear();
            for (size_t m = 0; m < segmentSize; ++m)
                program.addBand ((int) segment[m], pathOf (visits[0].snaps[segment[m]]), reverseA[segment[m]], reverseB[segment[m]]);
            program.run (x + top, top - bottom + 1, nullptr, 0, 0, StageProgram::Flow::backward);
        }
        segmentSize = 0;
    };

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (absent[b])
            continue;
        if (steady[b])
        {
            segment[segmentSize++] = b;
            continue;
        }
        runSegment();

        // The band on its own: at each node with settings what they load, then the nodes
        // down to the next such node.
        for (int v = 0; v < numVisits; ++v)
        {
            const auto& visit = visits[v];
            const auto& s = visit.snaps[b];
            loadReverseBand (b, s, visit.designs + 5 * b);
            if (! reverseFiltering || ! (s.linP() || s.fade[Snap::fadeLinP] > 0))
                continue;
            const BandPath bandPath = pathOf (s);
            for (int q = visit.hi; q >= visit.lo; --q)
                runBandReverse (x[q].a, x[q].b, bandPath, reverseWeights[b],
                                { reverseA[b], reverseB[b], previousReverseA[b], previousReverseB[b] });
        }
    }
    runSegment();
}

void Algo::runReverseNodes (StereoSample* x, int lo, int hi, bool ringing) noexcept
{
    for (int q = hi; q >= lo; --q)
    {
        auto s = reverseSource (q, ringing);
        if (reverseFiltering)
            for (size_t b = 0; b < (size_t) numBands; ++b)
                if (reverseTakesPart[b])
                    runBandReverse (s.a, s.b, reversePath[b], reverseWeights[b],
                                    { reverseA[b], reverseB[b], previousReverseA[b], previousReverseB[b] });
        x[q] = s;
    }
}

} // namespace tessaline
