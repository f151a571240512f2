#include "engine/StageProgram.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

#ifndef STAGE_GROUP
 #define STAGE_GROUP 4
#endif

namespace tessaline
{

namespace
{
using Pair = double __attribute__ ((vector_size (16)));

inline Pair loadPair (const StereoSample& s) noexcept
{
    Pair p;
    std::memcpy (&p, &s, sizeof p);
    return p;
}

inline void storePair (StereoSample& s, Pair p) noexcept
{
    std::memcpy (&s, &p, sizeof p);
}

/** (a, b) to (a + b, a - b): the band chain's decoding, and its encoding before the halving. */
inline Pair sumAndDifference (Pair x) noexcept
{
    const Pair swapped = __builtin_shufflevector (x, x, 1, 0);
    return __builtin_shufflevector (x + swapped, x - swapped, 0, 2);
}
} // namespace

void StageProgram::addBand (int id, const BandPath& p, QuorvelIIRFilter& a, QuorvelIIRFilter& b) noexcept
{
    const bool runA = p.onL || p.onM, runB = p.onR || p.onS, coded = p.onM || p.onS;
    const int sectionsA = runA ? a.getNumSections() : 0;
    const int sectionsB = runB ? b.getNumSections() : 0;
    const int sections = std::max (sectionsA, sectionsB);

    for (int s = 0; s < sections && numStages < maxStages; ++s)
    {
        auto& st = stages[numStages++];
        const bool laneA = s < sectionsA, laneB = s < sectionsB;
        // A passing lane computes ((1 x + 0) + 0) - 0 - 0 = x.
        for (int i = 0; i < 5; ++i)
            st.c[i] = Pair { laneA ? a.coefficients[s][i] : (i == 0 ? 1.0 : 0.0),
                             laneB ? b.coefficients[s][i] : (i == 0 ? 1.0 : 0.0) };
        for (int i = 0; i < 4; ++i)
            st.z[i] = Pair { laneA ? a.state[s][i] : 0.0, laneB ? b.state[s][i] : 0.0 };
        st.stateA = laneA ? a.state[s] : nullptr;
        st.stateB = laneB ? b.state[s] : nullptr;
        st.encode = coded && s == 0;
        st.decode = coded && s == sections - 1;
        st.id = id;
    }
}

StageProgram::Stage StageProgram::passingStage() noexcept
{
    Stage st;
    for (int i = 0; i < 5; ++i)
        st.c[i] = Pair { i == 0 ? 1.0 : 0.0, i == 0 ? 1.0 : 0.0 };
    for (auto& z : st.z)
        z = Pair {};
    return st;
}

void StageProgram::setCoefficients (int id, const double* c) noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        auto& st = stages[s];
        if (st.id != id)
            continue;
        for (int i = 0; i < 5; ++i)
        {
            if (st.stateA != nullptr)
                st.c[i][0] = c[i];
            if (st.stateB != nullptr)
                st.c[i][1] = c[i];
        }
    }
}

namespace
{
/** One stage's coefficients and state while a group runs; kept in locals so that the
    states stay in registers. */
struct Running
{
    Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;
    bool encode, decode, laneA, laneB;
    int id;
    int nextChange;
};

__attribute__ ((always_inline)) inline Pair runStage (Running& r, Pair in) noexcept
{
    if (r.encode)
        in = sumAndDifference (in) * 0.5;
    const Pair y = ((r.b0 * in + r.b1 * r.x1) + r.b2 * r.x2) - r.a1 * r.y1 - r.a2 * r.y2;
    r.x2 = r.x1;
    r.x1 = in;
    r.y2 = r.y1;
    r.y1 = y;
    return r.decode ? sumAndDifference (y) : y;
}

/** Step t of the wavefront: stage s works on sample t - s, the last stage first, so that
    each stage takes the sample that the stage before it finished in the previous step. */
template <typename Changes>
__attribute__ ((always_inline)) inline void takeChange (Running& r, const Changes& changes, int k) noexcept
{
    if (r.nextChange >= changes.count || changes.origin - changes.list[r.nextChange].sample != k)
        return;
    const auto& change = changes.list[r.nextChange++];
    if ((change.mask & (1u << r.id)) == 0)
        return;
    const double* c = change.designs + 5 * r.id;
    Pair* coefficients[] = { &r.b0, &r.b1, &r.b2, &r.a1, &r.a2 };
    for (int i = 0; i < 5; ++i)
    {
        if (r.laneA)
            (*coefficients[i])[0] = c[i];
        if (r.laneB)
            (*coefficients[i])[1] = c[i];
    }
}

template <int G, bool checked, typename Changes>
__attribute__ ((always_inline)) inline void wavefrontStep (Running (&r)[G], Pair (&carry)[G], StereoSample* x, int n, int t,
                                                           const Changes& changes) noexcept
{
#pragma clang loop unroll(full)
    for (int s = G - 1; s >= 0; --s)
    {
        const int k = t - 2 * s;
        if (checked && (k < 0 || k >= n))
            continue;
        if (changes.count > 0)
            takeChange (r[s], changes, k);
        const Pair out = runStage (r[s], s == 0 ? loadPair (x[k]) : carry[s - 1]);
        if (s == G - 1)
            storePair (x[k], out);
        else
            carry[s] = out;
    }
}
} // namespace

template <int G>
void StageProgram::runGroup (Stage* group, StereoSample* x, int n, Changes changes) noexcept
{
    Running r[G];
    Pair evenCarry[G] {}, oddCarry[G] {}; // the stages' outputs of the last even and odd step
    for (int s = 0; s < G; ++s)
    {
        const auto& st = group[s];
        r[s] = { st.c[0], st.c[1], st.c[2], st.c[3], st.c[4], st.z[0], st.z[1], st.z[2], st.z[3],
                 st.encode, st.decode, st.stateA != nullptr, st.stateB != nullptr, st.id, 0 };
    }

    // Stage s works on sample t - 2 s at step t and takes what the stage before it finished
    // two steps earlier, so two steps' work overlaps the latency from a stage's input to its
    // output.
    const int lag = 2 * (G - 1);
    const int steps = n + lag;
    int t = 0;
    for (; t < lag && t < steps; ++t)
        wavefrontStep<G, true> (r, t % 2 == 0 ? evenCarry : oddCarry, x, n, t, changes);
    for (; t + 1 < n; t += 2)
    {
        wavefrontStep<G, false> (r, evenCarry, x, n, t, changes);
        wavefrontStep<G, false> (r, oddCarry, x, n, t + 1, changes);
    }
    for (; t < steps; ++t)
        wavefrontStep<G, true> (r, t % 2 == 0 ? evenCarry : oddCarry, x, n, t, changes);

    for (int s = 0; s < G; ++s)
    {
        auto& st = group[s];
        st.z[0] = r[s].x1;
        st.z[1] = r[s].x2;
        st.z[2] = r[s].y1;
        st.z[3] = r[s].y2;
        st.c[0] = r[s].b0;
        st.c[1] = r[s].b1;
        st.c[2] = r[s].b2;
        st.c[3] = r[s].a1;
        st.c[4] = r[s].a2;
    }
}

#if defined(__x86_64__) && defined(__clang__)
 #define TESSALINE_WIDE_STAGES 1

namespace
{
using Quad = double __attribute__ ((vector_size (32)));

/** Four stages in two vectors of four lanes: each vector holds two neighbouring stages,
    both channels each. Same operations as the pairs, lane for lane. */
struct WideRunning
{
    Quad b0, b1, b2, a1, a2, x1, x2, y1, y2;
    Quad encode, decode; // all bits set in the lanes of a stage that codes mid/side
};

__attribute__ ((target ("avx"), always_inline)) inline Quad quadSumAndDifference (Quad q) noexcept
{
    const Quad swapped = __builtin_shufflevector (q, q, 1, 0, 3, 2);
    return __builtin_shufflevector (q + swapped, q - swapped, 0, 4, 2, 6);
}

__attribute__ ((target ("avx"), always_inline)) inline Quad select (Quad mask, Quad ifSet, Quad otherwise) noexcept
{
    return _mm256_blendv_pd (otherwise, ifSet, mask);
}

template <bool coding>
__attribute__ ((target ("avx"), always_inline)) inline Quad runWide (WideRunning& r, Quad in, Quad active) noexcept
{
    if (coding)
        in = select (r.encode, quadSumAndDifference (in) * 0.5, in);
    const Quad y = ((r.b0 * in + r.b1 * r.x1) + r.b2 * r.x2) - r.a1 * r.y1 - r.a2 * r.y2;
    r.x2 = select (active, r.x1, r.x2);
    r.x1 = select (active, in, r.x1);
    r.y2 = select (active, r.y1, r.y2);
    r.y1 = select (active, y, r.y1);
    return coding ? select (r.decode, quadSumAndDifference (y), y) : y;
}

template <bool coding>
__attribute__ ((target ("avx"), always_inline)) inline Quad runWide (WideRunning& r, Quad in) noexcept
{
    if (coding)
        in = select (r.encode, quadSumAndDifference (in) * 0.5, in);
    const Quad y = ((r.b0 * in + r.b1 * r.x1) + r.b2 * r.x2) - r.a1 * r.y1 - r.a2 * r.y2;
    r.x2 = r.x1;
    r.x1 = in;
    r.y2 = r.y1;
    r.y1 = y;
    return coding ? select (r.decode, quadSumAndDifference (y), y) : y;
}

__attribute__ ((target ("avx"), always_inline)) inline Quad lanesOf (bool low, bool high) noexcept
{
    const double on = -std::numeric_limits<double>::quiet_NaN(), off = 0.0;
    return Quad { low ? on : off, low ? on : off, high ? on : off, high ? on : off };
}

__attribute__ ((target ("avx"), always_inline)) inline Quad join (Pair low, Pair high) noexcept
{
    return Quad { low[0], low[1], high[0], high[1] };
}

/** Four stages in a row, stage s on sample t - 2 s at step t: each stage takes what the stage
    before it finished two steps earlier, so that two steps' worth of work overlaps the
    latency from a stage's input to its output. o0 and o1 hold the outputs of the step two
    back and take this step's. Near the ends of the stretch some stages have no sample:
    their lanes keep their state. */
template <bool coding, bool checked>
__attribute__ ((target ("avx"), always_inline)) inline void wideStep (WideRunning (&r)[2], Quad& o0, Quad& o1,
                                                                     StereoSample* x, int n, int t) noexcept
{
    bool active[4] { true, true, true, true };
    if (checked)
        for (int s = 0; s < 4; ++s)
            active[s] = t - 2 * s >= 0 && t - 2 * s < n;

    const Pair fresh = ! checked || t < n ? loadPair (x[t]) : Pair {};
    const Quad in0 = join (fresh, __builtin_shufflevector (o0, o0, 0, 1));
    const Quad in1 = __builtin_shufflevector (o0, o1, 2, 3, 4, 5);
    if (checked)
    {
        o0 = runWide<coding> (r[0], in0, lanesOf (active[0], active[1]));
        o1 = runWide<coding> (r[1], in1, lanesOf (active[2], active[3]));
    }
    else
    {
        o0 = runWide<coding> (r[0], in0);
        o1 = runWide<coding> (r[1], in1);
    }
    if (active[3])
        storePair (x[t - 6], __builtin_shufflevector (o1, o1, 2, 3));
}

/** Where the design changes of a stretch meet each of the four stages: stage s reaches the
    sample of a change at step sample + 2 s and takes its coefficients just before it. */
struct WideChanges
{
    const StageProgram::CoefficientChange* list = nullptr;
    int count = 0, origin = 0;
    int id[4] {};
    Quad lanes[4] {}; // all bits set in the stage's lanes that filter a channel
    int next[4] {};
    int due[4] {};
    int nextDue = 0; // the earliest of the four

    int stepOfNext (int s) const noexcept
    {
        return id[s] < 0 || next[s] >= count ? std::numeric_limits<int>::max() : origin - list[next[s]].sample + 2 * s;
    }

    void start() noexcept
    {
        for (int s = 0; s < 4; ++s)
            due[s] = stepOfNext (s);
        nextDue = std::min ({ due[0], due[1], due[2], due[3] });
    }
};

__attribute__ ((target ("avx"), always_inline)) inline void takeWideChange (WideRunning& w, WideChanges& changes, int s) noexcept
{
    const auto& change = changes.list[changes.next[s]++];
    changes.due[s] = changes.stepOfNext (s);
    if ((change.mask & (1u << changes.id[s])) == 0)
        return;
    const double* c = change.designs + 5 * changes.id[s];
    const Quad m = changes.lanes[s];
    w.b0 = select (m, Quad { c[0], c[0], c[0], c[0] }, w.b0);
    w.b1 = select (m, Quad { c[1], c[1], c[1], c[1] }, w.b1);
    w.b2 = select (m, Quad { c[2], c[2], c[2], c[2] }, w.b2);
    w.a1 = select (m, Quad { c[3], c[3], c[3], c[3] }, w.a1);
    w.a2 = select (m, Quad { c[4], c[4], c[4], c[4] }, w.a2);
}

/** The changes due at step t go into their stages' lanes before the step. */
__attribute__ ((target ("avx"), always_inline)) inline void takeWideChanges (WideRunning (&r)[2], WideChanges& changes, int t) noexcept
{
    for (int s = 0; s < 4; ++s)
        if (changes.due[s] == t)
            takeWideChange (r[s / 2], changes, s);
    changes.nextDue = std::min ({ changes.due[0], changes.due[1], changes.due[2], changes.due[3] });
}

template <bool coding, bool checked, bool changing>
__attribute__ ((target ("avx"), always_inline)) inline void wideStepChanging (WideRunning (&r)[2], Quad& o0, Quad& o1, StereoSample* x,
                                                                            int n, int t, WideChanges& changes) noexcept
{
    if (changing && t == changes.nextDue)
        takeWideChanges (r, changes, t);
    wideStep<coding, checked> (r, o0, o1, x, n, t);
}

template <bool coding, bool changing>
__attribute__ ((target ("avx"))) void runWideGroup (WideRunning (&r)[2], StereoSample* x, int n, WideChanges& changes) noexcept
{
    Quad even0 {}, even1 {}, odd0 {}, odd1 {}; // outputs of the last even and odd step
    const int steps = n + 6;
    int t = 0;
    for (; t < 6 && t < steps; ++t)
        wideStepChanging<coding, true, changing> (r, t % 2 == 0 ? even0 : odd0, t % 2 == 0 ? even1 : odd1, x, n, t, changes);
    for (; t + 1 < n; t += 2)
    {
        wideStepChanging<coding, false, changing> (r, even0, even1, x, n, t, changes);
        wideStepChanging<coding, false, changing> (r, odd0, odd1, x, n, t + 1, changes);
    }
    for (; t < steps; ++t)
        wideStepChanging<coding, true, changing> (r, t % 2 == 0 ? even0 : odd0, t % 2 == 0 ? even1 : odd1, x, n, t, changes);
}

// Asked once at start-up, so that the audio thread never meets a guarded initialisation.
const bool cpuHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();

bool hasAvx() noexcept
{
    return cpuHasAvx;
}
} // namespace

void StageProgram::runWide (Stage* group, StereoSample* x, int n, Changes changes) noexcept
{
    runWideStages (group, x, n, changes);
}

__attribute__ ((target ("avx"))) void StageProgram::runWideStages (Stage* group, StereoSample* x, int n, Changes changes) noexcept
{
    WideChanges wideChanges;
    wideChanges.list = changes.list;
    wideChanges.count = changes.count;
    wideChanges.origin = changes.origin;
    for (int s = 0; s < 4; ++s)
    {
        const double on = -std::numeric_limits<double>::quiet_NaN(), off = 0.0;
        const double laneA = group[s].stateA != nullptr ? on : off, laneB = group[s].stateB != nullptr ? on : off;
        wideChanges.id[s] = group[s].id;
        wideChanges.lanes[s] = s % 2 == 0 ? Quad { laneA, laneB, off, off } : Quad { off, off, laneA, laneB };
    }
    wideChanges.start();

    WideRunning r[2];
    bool coding = false;
    for (int q = 0; q < 2; ++q)
    {
        const auto& lo = group[2 * q];
        const auto& hi = group[2 * q + 1];
        r[q] = { join (lo.c[0], hi.c[0]), join (lo.c[1], hi.c[1]), join (lo.c[2], hi.c[2]), join (lo.c[3], hi.c[3]),
                 join (lo.c[4], hi.c[4]), join (lo.z[0], hi.z[0]), join (lo.z[1], hi.z[1]), join (lo.z[2], hi.z[2]),
                 join (lo.z[3], hi.z[3]), lanesOf (lo.encode, hi.encode), lanesOf (lo.decode, hi.decode) };
        coding = coding || lo.encode || lo.decode || hi.encode || hi.decode;
    }

    const bool changing = changes.count > 0;
    if (coding)
        changing ? runWideGroup<true, true> (r, x, n, wideChanges) : runWideGroup<true, false> (r, x, n, wideChanges);
    else
        changing ? runWideGroup<false, true> (r, x, n, wideChanges) : runWideGroup<false, false> (r, x, n, wideChanges);

    for (int q = 0; q < 2; ++q)
    {
        const Quad z[4] = { r[q].x1, r[q].x2, r[q].y1, r[q].y2 };
        const Quad c[5] = { r[q].b0, r[q].b1, r[q].b2, r[q].a1, r[q].a2 };
        for (int i = 0; i < 4; ++i)
        {
            group[2 * q].z[i] = Pair { z[i][0], z[i][1] };
            group[2 * q + 1].z[i] = Pair { z[i][2], z[i][3] };
        }
        for (int i = 0; i < 5; ++i)
        {
            group[2 * q].c[i] = Pair { c[i][0], c[i][1] };
            group[2 * q + 1].c[i] = Pair { c[i][2], c[i][3] };
        }
    }
}
#endif

void StageProgram::run (StereoSample* x, int n, const CoefficientChange* changeList, int numChanges, int origin) noexcept
{
    const Changes changes { changeList, numChanges, origin };
    if (n <= 0)
        return;

    int first = 0;
#if TESSALINE_WIDE_STAGES
    // Four stages at a time in two wide vectors where the processor has them; a missing
    // fourth stage passes its input through.
    if (hasAvx())
    {
        for (; first < numStages; first += 4)
        {
            if (first + 4 <= numStages)
            {
                runWide (stages + first, x, n, changes);
                continue;
            }
            Stage padded[4];
            for (int s = 0; s < 4; ++s)
            {
                if (first + s < numStages)
                    padded[s] = stages[first + s];
                else
                    padded[s] = passingStage();
            }
            runWide (padded, x, n, changes);
            for (int s = first; s < numStages; ++s)
                stages[s] = padded[s - first];
        }
    }
#endif

    // Two stages at a time keep both recursions' states in registers (sixteen vector
    // registers); more spill and run slower.
    constexpr int groupSize = 2;
    for (; first + groupSize <= numStages; first += groupSize)
        runGroup<groupSize> (stages + first, x, n, changes);
    if (first < numStages)
        runGroup<1> (stages + first, x, n, changes);

    for (int s = 0; s < numStages; ++s)
    {
        auto& st = stages[s];
        for (int i = 0; i < 4; ++i)
        {
            if (st.stateA != nullptr)
                st.stateA[i] = st.z[i][0];
            if (st.stateB != nullptr)
                st.stateB[i] = st.z[i][1];
        }
    }
}

} // namespace tessaline
