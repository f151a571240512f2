#include "engine/ReversePass.h"

#include "dsp/StereoPairs.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessaline
{

namespace
{
using Snap = BandSnapshot;

int factorShift (int factor) noexcept
{
    return factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0;
}
} // namespace

ReversePass::ReversePass (const Bands& b) noexcept : bands (b)
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
        filterA[band] = filterB[band] = QuorvelIIRFilter (1);
}

void ReversePass::loadFilters (bool reconfigure) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        filterA[b].load (bands.coef[b], reconfigure);
        filterB[b].load (bands.coef[b], reconfigure);
    }
}

void ReversePass::swapWorkLists (ReservedArray<StageProgram::CoefficientChange>& changes, ReservedArray<Visit>& visits) noexcept
{
    designChanges.swap (changes);
    fadingVisits.swap (visits);
    numDesignChanges = 0;
    numFadingVisits = 0;
}

void ReversePass::start (const BlockList& blockList, int slot, bool bypassedCall) noexcept
{
    currentList = &blockList;
    inputSlot = slot;

    // Every pass starts its filters from rest, with the section counts of the list's end.
    const BandSnapshot* tail = blockList.tailSnapshots (slot);
    const DesignView tailDesigns = blockList.tailDesigns (slot);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto* saved = blockList.findSavedDesign ((int) b, tail[b].saved);
        const int count = saved != nullptr ? saved->count : tailDesigns.count[b];
        for (auto* f : { &filterA[b], &filterB[b] })
        {
            if (count > 0)
                f->setNumSections (count);
            f->reset();
        }
    }
    weights.fill (BandWeights());
    filtering = ! bypassedCall;
}

void ReversePass::walk (int slot, bool uniform, StereoSample* x, bool ringing) noexcept
{
    const int factor = list().getFactor(), length = list().getBlockLength();
    steadyWalk = false;
    Walk walk { x, ringing, -1 };

    // Settings are taken at the list's last node and at the first node of every input sample,
    // walking backward; the nodes in between keep the last ones met. In a uniform slot the
    // settings met at the list's end hold for every node before it.
    int p = length - 1;
    if (factor > 1)
    {
        visitNode (walk, list().tailSnapshots (slot), list().tailDesigns (slot), length * factor - 1, (length - 1) * factor + 1);
    }
    else
    {
        visitNode (walk, list().tailSnapshots (slot), list().tailDesigns (slot), p, p);
        --p;
    }
    if (! (uniform && steadyWalk))
        walkRows (walk, slot, p);
    if (numFadingVisits > 0)
        runFadingNodes (x, ringing);
    if (walk.stretchTop >= 0)
        runProgram (x, 0, walk.stretchTop, ringing);
}

void ReversePass::walkRows (Walk& walk, int slot, int p) noexcept
{
    // Input samples p down to 0 with the settings row and the designs each one has. Below a
    // sample that changed nothing, those down to the next row change nothing either.
    const int factor = list().getFactor();
    const SettingsRow* settings = list().settingsRows (slot);
    const DesignRow* designs = list().designRows (slot);
    const double* store = list().designStore (slot);
    const DesignView none = BlockList::noDesigns();
    int s = list().numSettingsRows (slot) - 1, d = list().numDesignRows (slot) - 1;
    while (p >= 0)
    {
        while (settings[s].position > p)
            --s;
        while (d >= 0 && designs[d].position > p)
            --d;
        const bool designed = d >= 0 && designs[d].position == p;

        // Through a ramp the settings stay and the same bands bring new designs at every input
        // sample: the stretch takes each up, as the sample before's.
        if (designed && steadyWalk && lastVisitKept && lastVisitChange == Change::designs && settings[s].band == lastVisitSnaps
            && std::memcmp (designs[d].count, lastVisitCounts.data(), numBands) == 0 && walk.stretchTop >= 0
            && numDesignChanges < (int) designChanges.size())
        {
            designChanges[(size_t) numDesignChanges++] = { p * factor, lastVisitDesigned, store + designs[d].offset };
            --p;
            continue;
        }
        const DesignView view = designed ? DesignView { designs[d].count, store + designs[d].offset, designs[d].mask } : none;
        const bool quiet = visitNode (walk, settings[s].band, view, p * factor, p == 0 ? 0 : (p - 1) * factor + 1);
        if (quiet && ! designed)
            p = std::max (settings[s].position, d >= 0 ? designs[d].position + 1 : 0);
        --p;
    }
}

bool ReversePass::visitNode (Walk& walk, const BandSnapshot* snaps, const DesignView& designs, int hi, int lo) noexcept
{
    // Snapshots and designs like the last ones met ask for what those asked for.
    auto change = Change::settings;
    if (steadyWalk)
    {
        if (! lastVisitKept || std::memcmp (designs.count, lastVisitCounts.data(), numBands) != 0
            || (snaps != lastVisitSnaps && std::memcmp (snaps, lastVisit.data(), sizeof (BandSnapshot) * numBands) != 0))
        {
            lastVisitChange = changeAt (snaps, designs, lastVisitDesigned);
            std::copy (snaps, snaps + numBands, lastVisit.begin());
            std::memcpy (lastVisitCounts.data(), designs.count, numBands);
            lastVisitKept = true;
        }
        lastVisitSnaps = snaps;
        change = lastVisitChange;
    }
    if (change == Change::none)
    {
        if (walk.stretchTop < 0)
            walk.stretchTop = hi;
        return true;
    }

    // While bands ramp, every input sample brings new designs: the stretch goes on, and the
    // program takes them up as it reaches this node.
    if (change == Change::designs && walk.stretchTop >= 0 && numDesignChanges < (int) designChanges.size())
    {
        designChanges[(size_t) numDesignChanges++] = { hi, lastVisitDesigned, designs.designs };
        return false;
    }

    if (walk.stretchTop >= 0)
        runProgram (walk.x, hi + 1, walk.stretchTop, walk.ringing);
    walk.stretchTop = -1;

    takeSettings (snaps);
    lastVisitKept = false;
    bool steady = true;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        steady = steady && ! (takesPart[b] && paths[b].isFading());

    // Nodes whose bands crossfade gather into a run that goes through the chain band by band
    // once it ends: the bands without crossfades in the wavefront.
    if (! steady && stretchesEnabled && numFadingVisits < (int) fadingVisits.size())
    {
        fadingVisits[(size_t) numFadingVisits++] = { snaps, designs, hi, lo };
        steadyWalk = false;
        return false;
    }
    if (numFadingVisits > 0)
        runFadingNodes (walk.x, walk.ringing);

    for (size_t b = 0; b < (size_t) numBands; ++b)
        loadBand (b, snaps[b], designs.count[b], designs.of (b));
    steadyWalk = steady && stretchesEnabled;
    if (steadyWalk)
    {
        buildProgram();
        walk.stretchTop = hi;
    }
    else
    {
        runNodes (walk.x, lo, hi, walk.ringing);
    }
    return false;
}

ReversePass::Change ReversePass::changeAt (const BandSnapshot* snaps, const DesignView& designs, uint32_t& designed) const noexcept
{
    auto change = Change::none;
    designed = 0;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& s = snaps[b];
        if (s.flags != flags[b])
            return Change::settings;
        if (! s.linP() && s.fade[Snap::fadeLinP] == 0)
            continue; // stays out of the reversed chain
        if (s.anyFade() || s.saved != 0)
            return Change::settings;
        if (const int count = designs.count[b])
        {
            // A design that keeps the section counts goes into the program at its node (one
            // the filters already hold changes nothing there); any other ends the stretch.
            if (count != filterA[b].getNumSections() || count != filterB[b].getNumSections())
                return Change::settings;
            change = Change::designs;
            designed |= 1u << b;
        }
    }
    return change;
}

void ReversePass::settleDesigns (const StageProgram::CoefficientChange* changes, int count) noexcept
{
    // Each band's filters take the last design that a change gave it.
    uint32_t unsettled = (1u << numBands) - 1;
    for (int i = count - 1; i >= 0 && unsettled != 0; --i)
    {
        for (uint32_t bandsChanged = changes[i].mask & unsettled; bandsChanged != 0; bandsChanged &= bandsChanged - 1)
        {
            const auto b = (size_t) __builtin_ctz (bandsChanged);
            const double* design = changes[i].designs + 5 * b;
            filterA[b].loadResizing (design, filterA[b].getNumSections());
            filterB[b].loadResizing (design, filterB[b].getNumSections());
        }
        unsettled &= ~changes[i].mask;
    }
}

void ReversePass::takeSettings (const BandSnapshot* snaps) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& s = snaps[b];
        flags[b] = s.flags;
        paths[b] = pathOf (s);
        takesPart[b] = takesPartInReverse (s);
    }
}

void ReversePass::loadBand (size_t b, const BandSnapshot& s, int count, const double* design) noexcept
{
    const bool linP = s.linP();
    const auto linPFade = s.fade[Snap::fadeLinP];
    if (! linP && linPFade == 0)
        return; // out of the reversed chain

    // The walk meets a coefficient crossfade at its last sample first: the filters with the
    // new design carry on as the previous ones, the current ones restart with the old.
    const auto* saved = list().findSavedDesign ((int) b, s.saved);
    if (linPFade == 0 && s.fade[Snap::fadeCoef] == 1 && saved != nullptr)
    {
        previousA[b] = filterA[b];
        previousB[b] = filterB[b];
        for (auto* f : { &filterA[b], &filterB[b] })
        {
            f->setNumSections (saved->count);
            f->reset();
        }
    }

    if (saved != nullptr)
    {
        filterA[b].loadResizing (saved->coefficients, saved->count);
        filterB[b].loadResizing (saved->coefficients, saved->count);
    }
    else if (count != 0)
    {
        filterA[b].loadResizing (design, count);
        filterB[b].loadResizing (design, count);
    }
    weights[b].updateReverse (pathOf (s), s.routing(), linP, bands.fadeLength);
}

void ReversePass::buildProgram() noexcept
{
    program.clear();
    if (! filtering)
        return;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (takesPart[b])
            program.addBand ((int) b, paths[b], filterA[b], filterB[b]);
}

StereoSample ReversePass::source (int node, bool ringing) noexcept
{
    const int factor = list().getFactor();
    if (ringing || (node & (factor - 1)) != 0)
        return {};
    return list().input (inputSlot, node >> factorShift (factor));
}

void ReversePass::runProgram (StereoSample* x, int lo, int hi, bool ringing) noexcept
{
    const int numChanges = numDesignChanges;
    numDesignChanges = 0;
    settleDesigns (designChanges.data(), numChanges);

    // The block's input goes into its nodes and the program runs backward through them in
    // place; the ringing starts from silence.
    if (! ringing || program.isEmpty())
        fillNodes (x, lo, hi, ringing);
    program.run (x + hi, hi - lo + 1, designChanges.data(), numChanges, hi,
                 ringing ? StageProgram::Flow::ringing : StageProgram::Flow::backward);
}

void ReversePass::fillNodes (StereoSample* x, int lo, int hi, bool silence) noexcept
{
    // Zero, but where a node carries an input sample of the block.
    const int factor = list().getFactor();
    const int shift = factorShift (factor);
    if (factor == 1 && ! silence)
    {
        dsp::copyPairs (&list().input (inputSlot, lo).a, hi - lo + 1, &x[lo].a);
        return;
    }
    dsp::copyPairs (nullptr, hi - lo + 1, &x[lo].a);
    if (! silence)
        for (int q = ((lo + factor - 1) >> shift) << shift; q <= hi; q += factor)
            x[q] = list().input (inputSlot, q >> shift);
}

void ReversePass::runFadingNodes (StereoSample* x, bool ringing) noexcept
{
    const auto* visits = fadingVisits.data();
    const int numVisits = std::exchange (numFadingVisits, 0);
    const int top = visits[0].hi, bottom = visits[numVisits - 1].lo;
    fillNodes (x, bottom, top, ringing);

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
            const bool part = takesPartInReverse (s);
            out = out && ! part;
            same = same && part && ! s.anyFade() && s.saved == 0 && visits[v].designs.count[b] == 0 && s.flags == first.flags;
        }
        steady[b] = same;
        absent[b] = out;
    }

    std::array<size_t, numBands> segment {};
    size_t segmentSize = 0;
    auto runSegment = [&]
    {
        if (segmentSize > 0 && filtering)
        {
            program.clear();
            for (size_t m = 0; m < segmentSize; ++m)
                program.addBand ((int) segment[m], pathOf (visits[0].snaps[segment[m]]), filterA[segment[m]], filterB[segment[m]]);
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
        runBandAlone (x, b, visits, numVisits);
    }
    runSegment();
}

void ReversePass::runBandAlone (StereoSample* x, size_t b, const Visit* visits, int numVisits) noexcept
{
    // At each node with settings what they load, then the nodes down to the next such node.
    for (int v = 0; v < numVisits; ++v)
    {
        const auto& visit = visits[v];
        const auto& s = visit.snaps[b];
        loadBand (b, s, visit.designs.count[b], visit.designs.of (b));
        if (! filtering || ! takesPartInReverse (s))
            continue;
        const BandPath bandPath = pathOf (s);
        for (int q = visit.hi; q >= visit.lo; --q)
            runBandReverse (x[q].a, x[q].b, bandPath, weights[b], filters (b));
    }
}

void ReversePass::runNodes (StereoSample* x, int lo, int hi, bool ringing) noexcept
{
    for (int q = hi; q >= lo; --q)
    {
        auto s = source (q, ringing);
        if (filtering)
            for (size_t b = 0; b < (size_t) numBands; ++b)
                if (takesPart[b])
                    runBandReverse (s.a, s.b, paths[b], weights[b], filters (b));
        x[q] = s;
    }
}

} // namespace tessaline
