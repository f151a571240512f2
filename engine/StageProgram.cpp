#include "engine/StageProgram.h"

#include <algorithm>
#include <cstring>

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

void StageProgram::addBand (const BandPath& p, QuorvelIIRFilter& a, QuorvelIIRFilter& b) noexcept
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
    }
}

template <int G>
void StageProgram::runGroup (Stage* group, StereoSample* x, int n) noexcept
{
    Pair c[G][5], z[G][4], carry[G] {};
    bool encode[G], decode[G];
    for (int s = 0; s < G; ++s)
    {
        for (int i = 0; i < 5; ++i)
            c[s][i] = group[s].c[i];
        for (int i = 0; i < 4; ++i)
            z[s][i] = group[s].z[i];
        encode[s] = group[s].encode;
        decode[s] = group[s].decode;
    }

    auto stage = [&] (int s, Pair in) noexcept
    {
        if (encode[s])
            in = sumAndDifference (in) * 0.5;
        const Pair y = ((c[s][0] * in + c[s][1] * z[s][0]) + c[s][2] * z[s][1]) - c[s][3] * z[s][2] - c[s][4] * z[s][3];
        z[s][1] = z[s][0];
        z[s][0] = in;
        z[s][3] = z[s][2];
        z[s][2] = y;
        return decode[s] ? sumAndDifference (y) : y;
    };

    // At step t stage s works on sample t - s; the last stage first, so that each stage
    // takes the sample that the stage before it finished in the previous step.
    auto checkedStep = [&] (int t) noexcept
    {
        for (int s = G - 1; s >= 0; --s)
        {
            const int k = t - s;
            if (k < 0 || k >= n)
                continue;
            const Pair out = stage (s, s == 0 ? loadPair (x[k]) : carry[s - 1]);
            if (s == G - 1)
                storePair (x[k], out);
            else
                carry[s] = out;
        }
    };

    const int steps = n + G - 1;
    int t = 0;
    for (; t < G - 1 && t < steps; ++t)
        checkedStep (t);
    for (; t < n; ++t)
    {
        for (int s = G - 1; s >= 0; --s)
        {
            const Pair out = stage (s, s == 0 ? loadPair (x[t]) : carry[s - 1]);
            if (s == G - 1)
                storePair (x[t - s], out);
            else
                carry[s] = out;
        }
    }
    for (; t < steps; ++t)
        checkedStep (t);

    for (int s = 0; s < G; ++s)
        for (int i = 0; i < 4; ++i)
            group[s].z[i] = z[s][i];
}

void StageProgram::run (StereoSample* x, int n) noexcept
{
    if (n <= 0)
        return;

    constexpr int groupSize = 4;
    int first = 0;
    for (; first + groupSize <= numStages; first += groupSize)
        runGroup<groupSize> (stages + first, x, n);
    switch (numStages - first)
    {
        case 3: runGroup<3> (stages + first, x, n); break;
        case 2: runGroup<2> (stages + first, x, n); break;
        case 1: runGroup<1> (stages + first, x, n); break;
        default: break;
    }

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
