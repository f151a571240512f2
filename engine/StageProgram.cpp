#include "engine/StageProgram.h"

#include <algorithm>
#include <cstring>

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
        const int k = t - s;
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
    Pair carry[G] {};
    for (int s = 0; s < G; ++s)
    {
        const auto& st = group[s];
        r[s] = { st.c[0], st.c[1], st.c[2], st.c[3], st.c[4], st.z[0], st.z[1], st.z[2], st.z[3],
                 st.encode, st.decode, st.stateA != nullptr, st.stateB != nullptr, st.id, 0 };
    }

    const int steps = n + G - 1;
    int t = 0;
    for (; t < G - 1 && t < steps; ++t)
        wavefrontStep<G, true> (r, carry, x, n, t, changes);
    for (; t < n; ++t)
        wavefrontStep<G, false> (r, carry, x, n, t, changes);
    for (; t < steps; ++t)
        wavefrontStep<G, true> (r, carry, x, n, t, changes);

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

void StageProgram::run (StereoSample* x, int n, const CoefficientChange* changeList, int numChanges, int origin) noexcept
{
    const Changes changes { changeList, numChanges, origin };
    if (n <= 0)
        return;

    // Two stages at a time keep both recursions' states in registers (sixteen vector
    // registers); more spill and run slower.
    constexpr int groupSize = 2;
    int first = 0;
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
