#pragma once

#include "engine/BlockList.h"
#include "engine/ForwardChain.h"

#include <array>
#include <memory>
#include <vector>

namespace tessaline
{

/**
    The linear-phase modes: the block list's duties per block and input sample, the forward
    chain on what the list gives back two cycles later, and the time-reversed pass at the end of
    every cycle.

    The input of a cycle of N input samples goes into the list with every band's settings at
    every sample (its snapshot, and its design where it changes); at the cycle's end the
    time-reversed pass walks the block backward through the linear-phase bands, and what it
    leaves is played a cycle later through the forward chain, which takes the snapshots' designs
    and crossfades at their samples.
*/
class LinearPhaseCycle
{
public:
    /** The nodes with settings of a run of crossfading nodes not yet through the chain, from
        the highest down (each with the nodes below it that its settings hold for). */
    struct ReverseVisit
    {
        const BandSnapshot* snaps;
        const double* designs;
        int hi, lo;
    };

    /** The storage that a set-up's block length and factor call for: the block list and the
        reversed pass's work lists. Made and released only where allocation is allowed. */
    struct Storage
    {
        int blockLength = 0, factor = 1; // what it was made for
        std::unique_ptr<BlockList> list;
        std::vector<StageProgram::CoefficientChange> designChanges;
        std::vector<ReverseVisit> fadingVisits;
        Storage* next = nullptr; // among the retired ones

        /** Whether it serves a set-up of this block length and factor. */
        bool fits (int n, int f) const noexcept { return blockLength == n && (n == 0 || factor == f); }
    };

    static std::unique_ptr<Storage> makeStorage (int blockLength, int factor);

    LinearPhaseCycle (const EngineHost& host, Bands& bands, ForwardChain& forward, ParameterFollower& follower, Stretch& stretch) noexcept;

    /** Takes other's storage and leaves the current one in other; the new list starts from its
        first node, silent for two cycles. */
    void swapStorage (Storage& other) noexcept;

    /** Replaces the storage by a new one (allocating): the old goes first, so only one exists. */
    void replaceStorage (int blockLength, int factor);

    bool isActive() const noexcept { return list != nullptr; }
    int getBlockLength() const noexcept { return list->getBlockLength(); }
    size_t getMemoryBytes() const noexcept { return list != nullptr ? list->getMemoryBytes() : 0; }

    /** Input samples until the cycle ends. */
    int remainingInCycle() const noexcept { return list->getBlockLength() - listPosition; }

    /** A new start of the cycle: the list's old contents are never played. */
    void restart() noexcept;

    /** Every band's design into the reversed pass's filters. */
    void loadReverseFilters (bool reconfigure) noexcept;

    /** A band's linear-phase switch, slope or type changed at the cursor. */
    void noteBandChange (int band, bool linP, int slope, int type) noexcept;

    /** One stretch of count input samples (never past the cycle's end): stretch.in into the
        list, and what the list gives back through the forward chain to stretch's output; at
        the cycle's end the time-reversed pass. */
    void run (BlockState& block, int count, int muteCountdown) noexcept;

    void setStretchesEnabled (bool enabled) noexcept { stretchesEnabled = enabled; }

private:
    enum class ForwardChange { none, designs, paths };
    enum class ReverseChange { none, designs, settings };

    /** What a stretch's walk over its input samples carries from one to the next. */
    struct Walk
    {
        int first, last, factor;
        int pending; // the first subsample not yet through the forward chain
        bool steadyBands, outputUniform, settled;
        BandSnapshot steadyRow[numBands];
    };

    /** What the reversed walk over a slot carries from node to node. */
    struct ReverseWalk
    {
        StereoSample* x;
        bool ringing;
        int stretchTop; // the highest node of the steady stretch not yet run
    };

    void resetCycle() noexcept;
    void startWalk (Walk& w, const BlockState& block, int count, int muteCountdown) noexcept;
    __attribute__ ((always_inline)) void walkSample (BlockState& block, Walk& w, int i) noexcept;
    uint32_t takeSnapshots (BlockState& block, const Walk& w, int i, bool inRun, bool split, bool quiet) noexcept;
    void finishWalk (BlockState& block, Walk& w, int count) noexcept;
    void keepBandSnapshot (BandSnapshot& s, size_t band, const BlockState& block) const noexcept;
    ForwardChange forwardChangeAt (const BandSnapshot* out) const noexcept;
    void loadForwardSnapshot (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept;
    void deferForwardDesign (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept;
    bool forwardSettledOn (const BandSnapshot* out) const noexcept;
    void keepSlotUniformity (const BandSnapshot* steadyRow) noexcept;
    void startFillingSlot() noexcept;
    void runForwardStretch (const BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void runFadingStretch (BlockState& block, int firstSample, int endSample) noexcept;
    void runFadingBand (BlockState& block, size_t b, int firstSample, int n) noexcept;
    void runForwardSubsamples (BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void keepTailSnapshots (const BlockState& block) noexcept;

    void reversePass (bool bypassedCall) noexcept;
    void reverseWalk (int slot, StereoSample* x, bool ringing) noexcept;
    void visitNode (ReverseWalk& walk, const BandSnapshot* snaps, const double* designs, int hi, int lo) noexcept;
    ReverseChange reverseChangeAt (const BandSnapshot* snaps, uint32_t& designed) const noexcept;
    void settleReverseDesigns (const StageProgram::CoefficientChange* changes, int count) noexcept;
    void takeReverseSettings (const BandSnapshot* snaps) noexcept;
    void loadReverseBand (size_t band, const BandSnapshot& s, const double* design) noexcept;
    void fillReverseNodes (StereoSample* x, int lo, int hi, bool silence) noexcept;
    void runFadingNodes (StereoSample* x, bool ringing) noexcept;
    void runReverseBandAlone (StereoSample* x, size_t b, const ReverseVisit* visits, int numVisits) noexcept;
    void buildReverseProgram() noexcept;
    void runReverseProgram (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    void runReverseNodes (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    StereoSample reverseSource (int node, bool ringing) noexcept;
    BandFilters reverseFilters (size_t b) noexcept { return { reverseA[b], reverseB[b], previousReverseA[b], previousReverseB[b] }; }

    const EngineHost& host;
    Bands& bands;
    ForwardChain& forward;
    ParameterFollower& follower;
    Stretch& stretch;
    bool stretchesEnabled = true;

    // The list, built by rebuilds (never on the audio thread), and the cycle the cursor walks
    // through it.
    std::unique_ptr<BlockList> list;
    int listPosition = 0; // the input sample of the cycle that comes next
    int fillSlot = 0, previousSlot = 2, outputSlot = 1;
    int readyBuffer = 0;  // the list's output buffer played in this cycle
    bool warmedUp = false;

    // The flags and countdowns that the forward chain runs with: the output slot's snapshot of
    // the last input sample.
    std::array<BandPath, numBands> forwardPath {};

    // Per slot: whether every input sample of its cycle has the same snapshot (slotRow).
    std::array<bool, 3> slotUniform {}, slotRowKept {};
    std::array<std::array<BandSnapshot, numBands>, 3> slotRow {};

    // The designs that the forward chain's stretch takes at their samples, and the last one
    // per band, which the filters take when the stretch has run.
    std::array<StageProgram::CoefficientChange, Stretch::maxLength> forwardChanges {};
    int numForwardChanges = 0;
    std::array<const double*, numBands> pendingForwardDesign {};

    // The run of input samples whose forward paths change (crossfades) not yet through the
    // chain: where it starts in the stretch, each sample's output snapshots and the section
    // counts of the designs they load (0 for none).
    int fadingRunStart = -1;
    std::array<BandSnapshot*, Stretch::maxLength> fadingRows {};
    std::array<std::array<uint8_t, numBands>, Stretch::maxLength> fadingLoads {};

    // The time-reversed pass: its filters, and the settings of the last snapshot met, per band.
    std::array<QuorvelIIRFilter, numBands> reverseA, reverseB, previousReverseA, previousReverseB;
    std::array<BandPath, numBands> reversePath {};
    std::array<BandWeights, numBands> reverseWeights {};
    std::array<uint8_t, numBands> reverseFlags {};
    std::array<bool, numBands> reverseTakesPart {};
    bool reverseSteady = false, reverseFiltering = true;
    std::array<BandSnapshot, numBands> lastVisit {}; // the snapshots of the last node checked
    ReverseChange lastVisitChange {};
    uint32_t lastVisitDesigned = 0; // the bands with designs there
    bool lastVisitKept = false;
    StageProgram program; // the time-reversed pass

    // The design changes of the reversed stretch not yet run; the filters take each band's
    // last one when it runs, instead of every one.
    std::vector<StageProgram::CoefficientChange> designChanges;
    int numDesignChanges = 0;
    std::vector<ReverseVisit> fadingVisits;
    int numFadingVisits = 0;
};

} // namespace tessaline
