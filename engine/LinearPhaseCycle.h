#pragma once

#include "engine/BlockList.h"
#include "engine/ForwardChain.h"
#include "engine/ReversePass.h"

#include <array>
#include <memory>
#include <vector>

namespace tessaline
{

/**
    The linear-phase modes: the block list's duties per block and input sample, the forward
    chain on what the list gives back two cycles later, and the time-reversed pass at the end of
    every cycle.

    The input of a cycle of N input samples goes into the list with the bands' settings (a row
    where any band's snapshot changes) and designs (a row at every sample that makes or needs
    one: the first, the last, a change, and every sample of a ramp); at the cycle's end the
    time-reversed pass (ReversePass) walks the block backward through the linear-phase bands,
    and what it leaves is played a cycle later through the forward chain, which takes the
    snapshots' designs and crossfades at their samples.
*/
class LinearPhaseCycle
{
public:
    /** The storage that a set-up's block length and factor call for: the block list and the
        reversed pass's work lists. Made and released only where allocation is allowed. */
    struct Storage
    {
        int blockLength = 0, factor = 1; // what it was made for
        std::unique_ptr<BlockList> list;
        ReservedArray<StageProgram::CoefficientChange> designChanges;
        ReservedArray<ReversePass::Visit> fadingVisits;
        Storage* next = nullptr; // among the retired ones

        /** Whether it serves a set-up of this block length and factor. */
        bool fits (int n, int f) const noexcept { return blockLength == n && (n == 0 || factor == f); }
    };

    static std::unique_ptr<Storage> makeStorage (int blockLength, int factor);

    LinearPhaseCycle (Bands& bands, ForwardChain& forward, ParameterFollower& follower, Stretch& stretch) noexcept;

    /** Takes other's storage and leaves the current one in other; the new list starts from its
        first node, silent for two cycles. */
    void swapStorage (Storage& other) noexcept;

    /** Replaces the storage by a new one (allocating): the old goes first, so only one exists. */
    void replaceStorage (int blockLength, int factor);

    bool isActive() const noexcept { return list != nullptr; }
    int getBlockLength() const noexcept { return list->getBlockLength(); }
    /** What the list holds (none in Minimum Phase). */
    BlockList::Usage getListUsage() const noexcept { return list != nullptr ? list->getUsage() : BlockList::Usage(); }

    /** The resident bytes of the list and of the reversed pass's work lists (allocates: not for
        the audio thread). */
    size_t getMemoryBytes() const { return list != nullptr ? list->getMemoryBytes() + reverse.getWorkListBytes() : 0; }

    /** Input samples until the cycle ends. */
    int remainingInCycle() const noexcept { return list->getBlockLength() - listPosition; }

    /** A new start of the cycle: the list's old contents are never played. */
    void restart() noexcept;

    /** Every band's design into the reversed pass's filters. */
    void loadReverseFilters (bool reconfigure) noexcept { reverse.loadFilters (reconfigure); }

    /** A band's linear-phase switch, slope or type changed at the cursor. */
    void noteBandChange (int band, bool linP, int slope, int type) noexcept;

    /** One stretch of count input samples (never past the cycle's end): stretch.in into the
        list, and what the list gives back through the forward chain to stretch's output; at
        the cycle's end the time-reversed pass. */
    void run (BlockState& block, int count, int muteCountdown) noexcept;

    void setStretchesEnabled (bool enabled) noexcept
    {
        stretchesEnabled = enabled;
        reverse.setStretchesEnabled (enabled);
    }

private:
    enum class ForwardChange { none, designs, paths };

    /** What a stretch's walk over its input samples carries from one to the next. */
    struct Walk
    {
        int first, last, factor;
        int pending; // the first subsample not yet through the forward chain
        bool steadyBands, steadyKept, outputUniform, settled;
        BandSnapshot steadyRow[numBands];
    };

    void resetCycle() noexcept;
    void startWalk (Walk& w, const BlockState& block, int count, int muteCountdown) noexcept;
    __attribute__ ((always_inline)) void walkSample (BlockState& block, Walk& w, int i) noexcept;
    /** What the output slot holds at input sample p of the cycle (p grows within a cycle). */
    struct OutputRow
    {
        const BandSnapshot* settings;
        DesignView designs;
    };
    __attribute__ ((always_inline)) OutputRow outputRowAt (int p) noexcept;

    uint32_t takeSnapshots (BlockState& block, const Walk& w, int i, const OutputRow& out, bool inRun, bool split, bool quiet) noexcept;
    void finishWalk (BlockState& block, Walk& w, int count) noexcept;
    void keepSteadySettings (Walk& w, int p) noexcept;
    void keepBandSnapshot (BandSnapshot& s, size_t band, const BlockState& block) const noexcept;
    ForwardChange forwardChangeAt (const OutputRow& out) const noexcept;
    void loadForwardSnapshot (size_t band, const BandSnapshot& s, int count, const double* design) noexcept;
    bool forwardSettledOn (const BandSnapshot* out) const noexcept;
    void keepSlotUniformity (const BandSnapshot* steadyRow) noexcept;
    void startFillingSlot() noexcept;
    void runForwardStretch (const BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void runFadingStretch (BlockState& block, int firstSample, int endSample) noexcept;
    void runFadingBand (BlockState& block, size_t b, int firstSample, int n) noexcept;
    void runForwardSubsamples (BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void keepTailSnapshots (const BlockState& block) noexcept;

    void reversePass (bool bypassedCall) noexcept;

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
    ForwardRows outputRows; // the output slot's, as far as the cycle has reached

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
    std::array<const BandSnapshot*, Stretch::maxLength> fadingRows {};
    std::array<DesignView, Stretch::maxLength> fadingDesigns {};
    std::array<std::array<uint8_t, numBands>, Stretch::maxLength> fadingLoads {};

    ReversePass reverse { bands };
};

} // namespace tessaline
