#pragma once

#include "engine/BandChain.h"
#include "engine/BlockList.h"

namespace tessaline
{

/**
    The bands' filters over a stretch of samples in which nothing about them changes, as a
    list of stages: every section of every band that runs, with both channels in one vector
    (a channel that the band does not filter passes through its lane unchanged), and the
    band's mid/side coding before its first and after its last section.

    The stages run as a wavefront: a group of neighbouring stages works on neighbouring
    samples at once, which keeps several independent recursions in flight instead of
    waiting on one. Every stage performs exactly the operations of
    QuorvelIIRFilter::processSample and of the band chain's coding, so the results are the
    same as running the chain sample by sample.
*/
class StageProgram
{
public:
    static constexpr int maxStages = 7 * QuorvelIIRFilter::maxSections;

    /** Starts an empty program. */
    void clear() noexcept { numStages = 0; }

    /** Appends one band's stages; its flags say which channels it filters and whether it
        codes mid/side. A band on no path adds nothing. The filters' states are taken now
        and go back to the filters after every run. */
    void addBand (const BandPath& p, QuorvelIIRFilter& a, QuorvelIIRFilter& b) noexcept;

    bool isEmpty() const noexcept { return numStages == 0; }

    /** Runs all stages over n pairs in place, in the order of the array. */
    void run (StereoSample* x, int n) noexcept;

private:
    using Pair = double __attribute__ ((vector_size (16)));

    struct Stage
    {
        Pair c[5];                // b0 b1 b2 a1 a2, one lane per channel
        Pair z[4];                // x1 x2 y1 y2, one lane per channel
        double* stateA = nullptr; // where each lane's state goes back; null for a passing lane
        double* stateB = nullptr;
        bool encode = false, decode = false;
    };

    template <int G>
    static void runGroup (Stage* group, StereoSample* x, int n) noexcept;

    Stage stages[maxStages];
    int numStages = 0;
};

} // namespace tessaline
