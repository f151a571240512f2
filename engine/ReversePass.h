#pragma once

#include "engine/BlockList.h"
#include "engine/BlockState.h"
#include "engine/StageProgram.h"

#include "engine/ReservedArray.h"

#include <array>

namespace tessaline
{

/**
    The time-reversed pass of the linear-phase modes, at the end of every cycle: the block just
    filled goes backward through the linear-phase bands, with each input sample's settings as
    its snapshot kept them, into the buffer played in the next cycle; then the block before it,
    from silence, for the ringing that this block leaves over it.

    Settings are taken at the list's last node and at the first node of every input sample,
    walking backward; the nodes in between keep the last ones met. Stretches of nodes whose
    settings do not change run through the wavefront program (designs that keep the section
    counts go in at their nodes); runs of nodes whose bands crossfade go through band by band.
*/
class ReversePass
{
public:
    /** The nodes with settings of a run of crossfading nodes not yet through the chain, from
        the highest down (each with the nodes below it that its settings hold for). */
    struct Visit
    {
        const BandSnapshot* snaps;
        DesignView designs;
        int hi, lo;
    };

    explicit ReversePass (const Bands& bands) noexcept;

    void setStretchesEnabled (bool enabled) noexcept { stretchesEnabled = enabled; }

    /** Every band's design into the filters. */
    void loadFilters (bool reconfigure) noexcept;

    /** Takes the work lists a list's storage brings (one entry per input sample of a block at
        most) and leaves the current ones in their place. */
    void swapWorkLists (ReservedArray<StageProgram::CoefficientChange>& changes, ReservedArray<Visit>& visits) noexcept;

    /** The resident bytes of the work lists (allocates: not for the audio thread). */
    size_t getWorkListBytes() const { return designChanges.residentBytes() + fadingVisits.residentBytes(); }

    /** Starts a pass over a list whose block in slot has just been filled: the filters from
        rest. A bypassed call passes the input through unfiltered. */
    void start (const BlockList& list, int slot, bool bypassedCall) noexcept;

    /** Walks a slot's nodes backward into x: the block's input (ringing false) or silence
        (ringing true). uniform says the slot holds one snapshot throughout. The walk goes
        from row to row of the slot: between them nothing changes. */
    void walk (int slot, bool uniform, StereoSample* x, bool ringing) noexcept;

private:
    enum class Change { none, designs, settings };

    /** What the walk over a slot carries from node to node. */
    struct Walk
    {
        StereoSample* x;
        bool ringing;
        int stretchTop; // the highest node of the steady stretch not yet run
    };

    const BlockList& list() const noexcept { return *currentList; }
    bool visitNode (Walk& walk, const BandSnapshot* snaps, const DesignView& designs, int hi, int lo) noexcept;
    void walkRows (Walk& walk, int slot, int p) noexcept;
    Change changeAt (const BandSnapshot* snaps, const DesignView& designs, uint32_t& designed) const noexcept;
    void settleDesigns (const StageProgram::CoefficientChange* changes, int count) noexcept;
    void takeSettings (const BandSnapshot* snaps) noexcept;
    void loadBand (size_t band, const BandSnapshot& s, int count, const double* design) noexcept;
    void fillNodes (StereoSample* x, int lo, int hi, bool silence) noexcept;
    void runFadingNodes (StereoSample* x, bool ringing) noexcept;
    void runBandAlone (StereoSample* x, size_t b, const Visit* visits, int numVisits) noexcept;
    void buildProgram() noexcept;
    void runProgram (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    void runNodes (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    StereoSample source (int node, bool ringing) noexcept;
    BandFilters filters (size_t b) noexcept { return { filterA[b], filterB[b], previousA[b], previousB[b] }; }

    const Bands& bands;
    const BlockList* currentList = nullptr;
    int inputSlot = 0;
    bool stretchesEnabled = true;

    std::array<QuorvelIIRFilter, numBands> filterA, filterB, previousA, previousB;
    // The settings of the last snapshot met, per band.
    std::array<BandPath, numBands> paths {};
    std::array<BandWeights, numBands> weights {};
    std::array<uint8_t, numBands> flags {};
    std::array<bool, numBands> takesPart {};
    bool steadyWalk = false, filtering = true;
    std::array<BandSnapshot, numBands> lastVisit {}; // the snapshots of the last node checked
    std::array<uint8_t, numBands> lastVisitCounts {}; // and its designs' section counts
    Change lastVisitChange {};
    uint32_t lastVisitDesigned = 0; // the bands with designs there
    const BandSnapshot* lastVisitSnaps = nullptr; // where the last node's snapshots lie
    bool lastVisitKept = false;
    StageProgram program;

    // The design changes of the reversed stretch not yet run; the filters take each band's
    // last one when it runs, instead of every one.
    ReservedArray<StageProgram::CoefficientChange> designChanges;
    int numDesignChanges = 0;
    ReservedArray<Visit> fadingVisits;
    int numFadingVisits = 0;
};

} // namespace tessaline
