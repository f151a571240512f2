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

    /** Appends one band's stages, under an id; its flags say which channels it filters and
        whether it codes mid/side. A band on no path adds nothing. The filters' states are
        taken now and go back to the filters after every run. */
    void addBand (int id, const BandPath& p, QuorvelIIRFilter& a, QuorvelIIRFilter& b) noexcept;

    /** New coefficients for every section of a band that the program runs; the states carry on. */
    void setCoefficients (int id, const double* c) noexcept;

    bool isEmpty() const noexcept { return numStages == 0; }

    /** New designs for some bands from a sample on: band b (bit b of mask) takes the five
        coefficients at designs + 5 b. */
    struct CoefficientChange
    {
        int sample;
        uint32_t mask;
        const double* designs;
    };

    /** Runs all stages over n pairs in place, in the order of the array. The changes, if
        any, are in the order of the samples they come at, counted as `origin - index`
        for the sample x[index]: the stretch may run backward through a buffer. */
    void run (StereoSample* x, int n, const CoefficientChange* changes = nullptr, int numChanges = 0, int origin = 0) noexcept;

private:
    using Pair = double __attribute__ ((vector_size (16)));

    struct Stage
    {
        Pair c[5];                // b0 b1 b2 a1 a2, one lane per channel
        Pair z[4];                // x1 x2 y1 y2, one lane per channel
        double* stateA = nullptr; // where each lane's state goes back; null for a passing lane
        double* stateB = nullptr;
        bool encode = false, decode = false;
        int id = -1;
    };

    struct Changes
    {
        const CoefficientChange* list;
        int count, origin;
    };

    template <int G>
    static void runGroup (Stage* group, StereoSample* x, int n, Changes changes) noexcept;
    static void runWide (Stage* group, StereoSample* x, int n, Changes changes) noexcept;
    static void runWideStages (Stage* group, StereoSample* x, int n, Changes changes) noexcept;
    static Stage passingStage() noexcept;

    Stage stages[maxStages];
    int numStages = 0;
};

} // namespace tessaline
