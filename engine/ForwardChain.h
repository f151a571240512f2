#pragma once

#include "engine/BlockState.h"
#include "engine/ParameterFollower.h"
#include "engine/StageProgram.h"

#include <array>

namespace tessaline
{

/**
    The bands' forward filters (current and previous, per channel) and the wavefront program
    that runs them; all of Minimum Phase, and the forward chain of the linear-phase modes.

    In Minimum Phase a stretch of the block goes through the bands in band order: runs of bands
    without crossfades together in the wavefront, a band that crossfades on its own, sample by
    sample. While smoothers move, every band is redesigned before every input sample and the
    filters take the designs at their samples.
*/
class ForwardChain
{
public:
    static constexpr int maxRampStretch = 256; ///< the longest stretch while smoothers move

    ForwardChain();

    BandFilters filters (size_t b) noexcept { return { forwardA[b], forwardB[b], previousForwardA[b], previousForwardB[b] }; }

    /** Every band's design into its filters; a reconfiguration also resizes and clears them. */
    void loadAll (const Bands& bands, bool reconfigure) noexcept;

    /** A band's new type or slope: the running filters go on as the previous ones and the
        current ones restart with the new design. */
    void replaceDesign (size_t b, const BandCoefficients& design) noexcept;

    /** Keeps the program of the last stretch where the filters hold what it left in them
        (nothing else has touched them since), else builds it for these bands. */
    void keepProgram (const size_t* bands, size_t numBandsInProgram, const BandPath* paths, bool mayKeep) noexcept;

    /** One Minimum Phase stretch of count input samples: stretch.in to stretch's output. */
    void runMinimumPhase (BlockState& block, Stretch& stretch, Bands& bands, ParameterFollower& follower, int count) noexcept;

    /** The same, every sample through the band chain one by one as the chain is written: the
        reference the wavefront and the block decimator are checked against. */
    void runSampleBySample (BlockState& block, Stretch& stretch, Bands& bands, ParameterFollower& follower, int count) noexcept;

    std::array<QuorvelIIRFilter, numBands> forwardA, forwardB, previousForwardA, previousForwardB;
    StageProgram program;      // the bands without crossfades
    bool programKept = false;  // whether the filters hold what the program left in them

private:
    bool designRampingBands (Bands& bands, ParameterFollower& follower, int count) noexcept;
    void runFadingBand (BlockState& block, Stretch& stretch, Bands& bands, size_t b, int count, bool ramps) noexcept;
    void runSegment (BlockState& block, Stretch& stretch, size_t first, size_t end, int count, bool ramps) noexcept;

    // The designs of the bands whose smoothers move, per input sample of the stretch, and the
    // changes that take them into the wavefront at their samples.
    double rampDesigns[maxRampStretch][numBands][5] {};
    uint32_t rampMask[maxRampStretch] {};
    std::array<StageProgram::CoefficientChange, maxRampStretch> chunkChanges {};
};

} // namespace tessaline
