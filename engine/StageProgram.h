#pragma once

#include "engine/BandChain.h"
#include "engine/BlockList.h"

namespace tessaline
{

/**
    The bands' filters over a stretch of samples in which nothing about them changes but
    their designs, as a list of stages: every section of every band that runs, with both
    channels side by side (a channel that the band does not filter passes through its lane
    unchanged), and the band's mid/side coding before its first and after its last section.

    The stages run as a wavefront in the widest vectors the processor has (eight, four or two
    doubles, chosen once at start-up: dsp::vectorWidth): each vector holds several neighbouring
    stages, and stage s works on sample t - 2 s at step t, so that many independent recursions are in
    flight at once instead of each waiting on the one before it. Every stage performs exactly
    the operations of QuorvelIIRFilter::processSample and of the band chain's coding, in the
    same order and without fused multiply-adds, so the results are bit for bit those of the
    chain run sample by sample, whatever the width.
*/
class StageProgram
{
public:
    static constexpr int maxStages = 7 * QuorvelIIRFilter::maxSections;

    /** Starts an empty program. */
    void clear() noexcept
    {
        numStages = 0;
        packedWidth = 0;
    }

    /** Appends one band's stages, under an id 0..31; its flags say which channels it filters
        and whether it codes mid/side. A band on no path adds nothing. The filters' states are
        taken now and go back to the filters after every run. */
    void addBand (int id, const BandPath& p, QuorvelIIRFilter& a, QuorvelIIRFilter& b) noexcept;

    /** True when addBand with these arguments would append exactly the stages that the
        program holds from stage `position` on, in the state they are in now; advances
        position past them. A program that matches band for band, to its end, can run on
        without being built again. */
    bool holdsBand (int& position, int id, const BandPath& p, const QuorvelIIRFilter& a, const QuorvelIIRFilter& b) const noexcept;

    bool isEmpty() const noexcept { return numStages == 0; }
    int getNumStages() const noexcept { return numStages; }

    /** New designs for some bands from a sample on: band b (bit b of mask) takes the five
        coefficients at designs + 5 b. */
    struct CoefficientChange
    {
        int sample;
        uint32_t mask;
        const double* designs;
    };

    /** How a run goes through its buffer. */
    enum class Flow
    {
        forward,  ///< x[0], x[1], ... x[n - 1], in place
        backward, ///< x[0], x[-1], ... x[-(n - 1)], in place
        ringing   ///< as backward, with silence for input
    };

    /** Runs all stages over n pairs, the k-th pair of the run being x[k] (or x[-k] backward).
        The changes, if any, are in the order of the samples they come at, counted as
        `origin - k` for the k-th pair. A band's new design stays in the program for later
        runs; loading it into the band's filters is the caller's business. */
    void run (StereoSample* x, int n, const CoefficientChange* changes = nullptr, int numChanges = 0, int origin = 0,
              Flow flow = Flow::forward) noexcept;

    /** How many steps of a run the program lays its changes out for at a time. */
    static constexpr int changeBlockSteps = 256;

private:
    struct Stage
    {
        double c[5][2];                  // b0 b1 b2 a1 a2, lanes A and B
        double z[4][2];                  // x1 x2 y1 y2, lanes A and B
        double* state[2] { nullptr, nullptr }; // where each lane's state goes back; null for a passing lane
        bool encode = false, decode = false;
        int id = -1;
    };

    template <int W>
    void runWidth (StereoSample* x, int n, const CoefficientChange* changes, int numChanges, int origin, Flow flow) noexcept;
    template <int W>
    void pack() noexcept;
    template <int W>
    void unpack() noexcept;

    // The stages, and the same laid out for the width in use: per vector, five coefficient
    // vectors, four state vectors and the lane masks of the mid/side coding and of the
    // passing lanes (all bits set where they apply).
    static constexpr int maxPackedDoubles = (maxStages + 8) * 2;
    Stage stages[maxStages];
    int numStages = 0;
    int packedWidth = 0;
    alignas (64) double packedCoefficients[5 * maxPackedDoubles];
    alignas (64) double packedStates[4 * maxPackedDoubles];
    alignas (64) long long packedMasks[3 * maxPackedDoubles];
    bool groupMasked[maxStages] {};
    unsigned char changeSlots[changeBlockSteps];
    const double* changeDesigns[changeBlockSteps * 8];
};

} // namespace tessaline
