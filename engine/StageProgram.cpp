#include "engine/StageProgram.h"

#include "dsp/Vectors.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

// Every stage must round exactly as the scalar band chain does: never fuse a multiply and
// an add, even where the vector width's instruction set would allow it (-ffp-contract=off,
// and for Clang the pragma too).
#if defined(__clang__)
 #pragma STDC FP_CONTRACT OFF
#endif

namespace tessaline
{

namespace
{
/** Where the design changes of a stretch meet the stages of a group: stage k reaches the
    sample of a change at step index + 2 k and takes its coefficients just before that step.
    The changes are laid out for a block of steps at a time: per step, which stages take one
    and which design each takes, so that the wavefront only looks its step up. */
struct GroupChanges
{
    static constexpr int maxSlots = 8;
    static constexpr int blockSteps = StageProgram::changeBlockSteps;

    const StageProgram::CoefficientChange* list = nullptr;
    int count = 0, origin = 0, top = 0;
    int id[maxSlots] {};
    bool laneA[maxSlots] {}, laneB[maxSlots] {};
    uint32_t bandBit[maxSlots] {}; // the stage's band in a change's mask (none for padding)
    int designOffset[maxSlots] {};
    unsigned char* slots = nullptr;   // per step of the block: bit k for stage k
    const double** designs = nullptr; // per step of the block and stage: the design it takes
    int firstChange = 0;              // the first change with steps in or after the block

    int indexOf (int change) const noexcept { return origin - list[change].sample; }

    /** Lays out the steps t0 to t0 + blockSteps - 1. */
    __attribute__ ((noinline)) void layOut (int t0) noexcept
    {
        // Locals throughout: the byte stores would otherwise make every member a fresh load.
        unsigned char* const slotsOut = slots;
        const double** const designsOut = designs;
        const StageProgram::CoefficientChange* const changes = list;
        const int n = count, base = origin - t0, lastStage = top;
        uint32_t bits[maxSlots];
        int offsets[maxSlots];
        for (int k = 0; k <= lastStage; ++k)
        {
            bits[k] = bandBit[k];
            offsets[k] = designOffset[k];
        }

        const unsigned long long none = 0;
        for (int s = 0; s < blockSteps; s += (int) sizeof none)
            std::memcpy (slotsOut + s, &none, sizeof none);
        int j = firstChange;
        while (j < n && base - changes[j].sample + 2 * lastStage < 0)
            ++j;
        firstChange = j;
        for (; j < n; ++j)
        {
            const int c = base - changes[j].sample; // the change's step for stage 0, in the block
            if (c >= blockSteps)
                break;
            const uint32_t mask = changes[j].mask;
            const double* d = changes[j].designs;
            // The designs lie far apart in memory (a set per input sample of a long block of
            // the list): they are fetched while the block's first steps run.
            for (int line = 0; line < maxSlots * 5; line += 8)
                __builtin_prefetch (d + line);

            // Only a change at the block's edges has steps outside it.
            const int firstSlot = c >= 0 ? 0 : (1 - c) / 2;
            const int lastSlot = std::min (lastStage, (blockSteps - 1 - c) / 2);
            for (int k = firstSlot; k <= lastSlot; ++k)
            {
                if ((mask & bits[k]) == 0)
                    continue;
                const int s = c + 2 * k;
                slotsOut[s] = (unsigned char) (slotsOut[s] | (1u << k));
                designsOut[s * maxSlots + k] = d + offsets[k];
            }
        }
    }
};

template <int W, int Top, bool Masked, bool Changing, StageProgram::Flow Flow>
struct Wavefront
{
    static constexpr int S = W / 2;
    static constexpr int NV = Top / S + 1;
    static constexpr size_t numVectors = (size_t) NV; // as array bounds
    static constexpr int D = Flow == StageProgram::Flow::forward ? 1 : -1; // the step through the buffer
    static constexpr bool ringing = Flow == StageProgram::Flow::ringing; // silence in
    using V = dsp::Vector<double, W>;
    using I = dsp::Vector<long long, W>;
    using P = dsp::Vector<double, 2>;

    const V* coefficients; // NV blocks of b0 b1 b2 a1 a2
    V* writableCoefficients;
    V* states;             // NV blocks of x1 x2 y1 y2
    const I* masks;        // NV blocks of encode, pass, decode
    GroupChanges* changes;

    V x1[numVectors], x2[numVectors], y1[numVectors], y2[numVectors];
    I twoK[numVectors];

    // With changes and registers to spare, the coefficients live in registers while the group
    // runs; otherwise in memory. A change blends its design into its stage's lanes, whole
    // vectors at a time, so that the next step's loads need not wait for narrower stores.
    static constexpr bool coefficientsInRegisters = Changing && W == 8;
    V changing[coefficientsInRegisters ? numVectors : 1][5];
    I slotLanes[Changing ? (size_t) Top + 1 : 1];

    // The laid-out block: the step at which the next block starts, and this step's entries
    // (the steps are met one after another).
    int nextBlock = 0;
    const unsigned char* slotsNow = nullptr;
    const double* const* designsNow = nullptr;

    __attribute__ ((always_inline)) void takeChanges (int t) noexcept
    {
        if constexpr (Changing)
        {
            if (__builtin_expect (t == nextBlock, 0))
            {
                changes->layOut (t);
                nextBlock = t + GroupChanges::blockSteps;
                slotsNow = changes->slots;
                designsNow = changes->designs;
            }
            const unsigned bits = *slotsNow++;
            const double* const* designs = designsNow;
            designsNow += GroupChanges::maxSlots;
            if (__builtin_expect (bits == 0, 1))
                return;

            // One branch per stage, each with its own steady rhythm, rather than a loop over
            // the stages that take a change.
            takeSlots (bits, designs, std::make_integer_sequence<int, Top + 1>());
        }
    }

    template <int... Ks>
    __attribute__ ((always_inline)) void takeSlots (unsigned bits, const double* const* designs, std::integer_sequence<int, Ks...>) noexcept
    {
        (takeSlot<Ks> (bits, designs), ...);
    }

    template <int K>
    __attribute__ ((always_inline)) void takeSlot (unsigned bits, const double* const* designs) noexcept
    {
        if ((bits & (1u << K)) == 0)
            return;
        const double* d = designs[K];
        const I lanes = slotLanes[K];
        V* c = coefficientsInRegisters ? changing[K / S] : writableCoefficients + 5 * (K / S);
        for (int i = 0; i < 5; ++i)
        {
            V value {};
            for (int l = 0; l < W; ++l)
                value[l] = d[i];
            c[i] = lanes ? value : c[i];
        }
    }

    __attribute__ ((always_inline)) void sumAndDifference (V& r, const V& a) const noexcept
    {
        // (a, b) to (a + b, a - b) in every pair of lanes.
        V swapped, s, d;
        if constexpr (W == 2)
            swapped = __builtin_shufflevector (a, a, 1, 0);
        else if constexpr (W == 4)
            swapped = __builtin_shufflevector (a, a, 1, 0, 3, 2);
        else
            swapped = __builtin_shufflevector (a, a, 1, 0, 3, 2, 5, 4, 7, 6);
        s = a + swapped;
        d = a - swapped;
        if constexpr (W == 2)
            r = __builtin_shufflevector (s, d, 0, 2);
        else if constexpr (W == 4)
            r = __builtin_shufflevector (s, d, 0, 4, 2, 6);
        else
            r = __builtin_shufflevector (s, d, 0, 8, 2, 10, 4, 12, 6, 14);
    }

    /** The first vector's input: the new pair in the lowest stage, the outputs of the stages
        below the others two steps back. fresh holds the new pair in its lowest lanes, or, when
        the stretch runs backward, in its highest. */
    __attribute__ ((always_inline)) void entry (V& in, const V& fresh, const V& c0) const noexcept
    {
        constexpr int l = D > 0 ? 0 : W - 2;
        if constexpr (W == 2)
            in = fresh;
        else if constexpr (W == 4)
            in = __builtin_shufflevector (fresh, c0, l, l + 1, 4, 5);
        else
            in = __builtin_shufflevector (fresh, c0, l, l + 1, 8, 9, 10, 11, 12, 13);
    }

    /** A vector whose lanes of the new pair (see entry) hold one pair. */
    __attribute__ ((always_inline)) void widen (V& wide, const StereoSample& pair) const noexcept
    {
        P p;
        std::memcpy (&p, &pair, sizeof p);
        if constexpr (W == 2)
            wide = p;
        else if constexpr (W == 4)
            wide = D > 0 ? __builtin_shufflevector (p, p, 0, 1, -1, -1) : __builtin_shufflevector (p, p, -1, -1, 0, 1);
        else if constexpr (D > 0)
            wide = __builtin_shufflevector (p, p, 0, 1, -1, -1, -1, -1, -1, -1);
        else
            wide = __builtin_shufflevector (p, p, -1, -1, -1, -1, -1, -1, 0, 1);
    }

    /** A later vector's input: the top stage of the vector below, then its own stages. */
    __attribute__ ((always_inline)) void shiftIn (V& in, const V& below, const V& own) const noexcept
    {
        if constexpr (W == 2)
            in = below;
        else if constexpr (W == 4)
            in = __builtin_shufflevector (below, own, 2, 3, 4, 5);
        else
            in = __builtin_shufflevector (below, own, 6, 7, 8, 9, 10, 11, 12, 13);
    }

    /** The last stage's output into the buffer. */
    __attribute__ ((always_inline)) void storeTop (StereoSample& target, const V (&carry)[numVectors]) const noexcept
    {
        constexpr int lane = 2 * (Top % S);
        const V& v = carry[NV - 1];
        const P p = __builtin_shufflevector (v, v, lane, lane + 1);
        std::memcpy (static_cast<void*> (&target), &p, sizeof p);
    }

    /** One step with all stages of the group: in[0] holds the new pair where entry takes it. */
    template <bool Checked>
    __attribute__ ((always_inline)) void compute (V (&in)[numVectors], int n, int t, V (&carry)[numVectors]) noexcept
    {
        entry (in[0], in[0], carry[0]);
        for (int v = 1; v < NV; ++v)
            shiftIn (in[v], carry[v - 1], carry[v]);

        for (int v = 0; v < NV; ++v)
        {
            const V* c = coefficientsInRegisters ? changing[v] : coefficients + 5 * v;
            V u = in[v];
            if constexpr (Masked)
            {
                V coded;
                sumAndDifference (coded, u);
                u = masks[3 * v] ? coded * 0.5 : u;
            }
            const V y = ((c[0] * u + c[1] * x1[v]) + c[2] * x2[v]) - c[3] * y1[v] - c[4] * y2[v];
            V out = y;
            if constexpr (Masked)
            {
                out = masks[3 * v + 1] ? u : out;
                V decoded;
                sumAndDifference (decoded, out);
                out = masks[3 * v + 2] ? decoded : out;
            }

            if constexpr (Checked)
            {
                // Near the ends of the stretch some stages have no sample: they keep their state.
                const I k = (I {} + t) - twoK[v];
                const I active = (k >= 0) & (k < n);
                x2[v] = active ? x1[v] : x2[v];
                x1[v] = active ? u : x1[v];
                y2[v] = active ? y1[v] : y2[v];
                y1[v] = active ? y : y1[v];
            }
            else
            {
                x2[v] = x1[v];
                x1[v] = u;
                y2[v] = y1[v];
                y1[v] = y;
            }
            carry[v] = out;
        }
    }

    /** A step near the ends of the stretch, where some stages have no sample. */
    __attribute__ ((always_inline)) void edgeStep (StereoSample* x, int n, int t, V (&carry)[numVectors]) noexcept
    {
        takeChanges (t);
        V in[numVectors];
        if (! ringing && t < n)
            widen (in[0], x[D * t]);
        else
            in[0] = V {};
        compute<true> (in, n, t, carry);
        const int outIndex = t - 2 * Top;
        if (outIndex >= 0 && outIndex < n)
            storeTop (x[D * outIndex], carry);
    }

    /** A step in the middle of the stretch: p is the new pair, followed (in the stretch's
        direction) by at least S - 1 more, and the output goes 2 Top pairs back. */
    __attribute__ ((always_inline)) void steadyStep (StereoSample* p, int t, V (&carry)[numVectors]) noexcept
    {
        takeChanges (t);
        V in[numVectors];
        if constexpr (ringing)
            in[0] = V {};
        else if constexpr (D > 0)
            std::memcpy (&in[0], p, sizeof in[0]);
        else
            std::memcpy (&in[0], p - (S - 1), sizeof in[0]);
        compute<false> (in, 0, t, carry);
        storeTop (p[-D * 2 * Top], carry);
    }

    __attribute__ ((always_inline)) void run (StereoSample* x, int n) noexcept
    {
        for (int v = 0; v < NV; ++v)
        {
            x1[v] = states[4 * v];
            x2[v] = states[4 * v + 1];
            y1[v] = states[4 * v + 2];
            y2[v] = states[4 * v + 3];
            for (int l = 0; l < W; ++l)
                twoK[v][l] = 2 * (v * S + l / 2);
        }
        if constexpr (Changing)
        {
            nextBlock = 0;
            if constexpr (coefficientsInRegisters)
                for (int v = 0; v < NV; ++v)
                    for (int i = 0; i < 5; ++i)
                        changing[v][i] = coefficients[5 * v + i];
            for (int k = 0; k <= Top; ++k)
            {
                I lanes {};
                if (k / S < NV)
                {
                    lanes[2 * (k % S)] = changes->laneA[k] ? -1 : 0;
                    lanes[2 * (k % S) + 1] = changes->laneB[k] ? -1 : 0;
                }
                slotLanes[k] = lanes;
            }
        }

        V even[numVectors] {}, odd[numVectors] {}; // the stages' outputs of the last even and odd step
        constexpr int lag = 2 * Top;
        const int steps = n + lag;
        int t = 0;
        for (; t < std::min (lag, steps); ++t)
            edgeStep (x, n, t, t % 2 == 0 ? even : odd);

        // In the middle every stage has a sample, and the wide loads stay inside the stretch.
        // Six steps at a time: every input and output lives three steps as a section's state,
        // and the outputs alternate between two carries, so after six steps every value is
        // back in the register it started in.
        StereoSample* p = x + D * t;
        for (; t + 6 <= n - S; t += 6, p += 6 * D)
        {
            steadyStep (p, t, even);
            steadyStep (p + D, t + 1, odd);
            steadyStep (p + 2 * D, t + 2, even);
            steadyStep (p + 3 * D, t + 3, odd);
            steadyStep (p + 4 * D, t + 4, even);
            steadyStep (p + 5 * D, t + 5, odd);
        }
        for (; t + 2 <= n - S; t += 2, p += 2 * D)
        {
            steadyStep (p, t, even);
            steadyStep (p + D, t + 1, odd);
        }

        for (; t < steps; ++t)
            edgeStep (x, n, t, t % 2 == 0 ? even : odd);

        for (int v = 0; v < NV; ++v)
        {
            states[4 * v] = x1[v];
            states[4 * v + 1] = x2[v];
            states[4 * v + 2] = y1[v];
            states[4 * v + 3] = y2[v];
        }
        if constexpr (coefficientsInRegisters)
            for (int v = 0; v < NV; ++v)
                for (int i = 0; i < 5; ++i)
                    writableCoefficients[5 * v + i] = changing[v][i];
    }
};

struct GroupArgs
{
    double* coefficients;
    double* states;
    const long long* masks;
    GroupChanges* changes;
    StereoSample* x;
    int n;
};

template <int W, int Top, bool Masked, bool Changing, StageProgram::Flow Flow>
__attribute__ ((always_inline)) inline void runGroupOf (const GroupArgs& a) noexcept
{
    using Wave = Wavefront<W, Top, Masked, Changing, Flow>;
    Wave w;
    w.coefficients = reinterpret_cast<const typename Wave::V*> (a.coefficients);
    w.writableCoefficients = reinterpret_cast<typename Wave::V*> (a.coefficients);
    w.states = reinterpret_cast<typename Wave::V*> (a.states);
    w.masks = reinterpret_cast<const typename Wave::I*> (a.masks);
    w.changes = a.changes;
    w.run (a.x, a.n);
}

// One entry point per width, each compiled for its instruction set; the wavefront itself
// is plain vector code that each of them inlines.
#define TESSALINE_GROUP_RUNNERS(W, TARGET)                                                                   \
    template <int Top, bool Masked, bool Changing, StageProgram::Flow Flow>                                 \
    TARGET void runGroup##W (const GroupArgs& a) noexcept                                                    \
    {                                                                                                        \
        runGroupOf<W, Top, Masked, Changing, Flow> (a);                                                      \
    }

TESSALINE_GROUP_RUNNERS (8, TESSALINE_TARGET_AVX512)
TESSALINE_GROUP_RUNNERS (4, TESSALINE_TARGET_AVX2)
TESSALINE_GROUP_RUNNERS (2, )

using GroupRunner = void (*) (const GroupArgs&) noexcept;

template <int W, int Top, bool Masked, bool Changing, StageProgram::Flow Flow>
constexpr GroupRunner runnerOf() noexcept
{
    if constexpr (W == 8)
        return &runGroup8<Top, Masked, Changing, Flow>;
    else if constexpr (W == 4)
        return &runGroup4<Top, Masked, Changing, Flow>;
    else
        return &runGroup2<Top, Masked, Changing, Flow>;
}

template <int W, int Top, bool Masked, bool Changing>
constexpr GroupRunner runnerOf (StageProgram::Flow flow) noexcept
{
    using Flow = StageProgram::Flow;
    return flow == Flow::forward    ? runnerOf<W, Top, Masked, Changing, Flow::forward>()
           : flow == Flow::backward ? runnerOf<W, Top, Masked, Changing, Flow::backward>()
                                    : runnerOf<W, Top, Masked, Changing, Flow::ringing>();
}

template <int W, int Top>
constexpr GroupRunner runnerOf (bool masked, bool changing, StageProgram::Flow flow) noexcept
{
    return masked ? (changing ? runnerOf<W, Top, true, true> (flow) : runnerOf<W, Top, true, false> (flow))
                  : (changing ? runnerOf<W, Top, false, true> (flow) : runnerOf<W, Top, false, false> (flow));
}

template <int W, int... Tops>
GroupRunner selectRunner (int top, bool masked, bool changing, StageProgram::Flow flow, std::integer_sequence<int, Tops...>) noexcept
{
    GroupRunner r = nullptr;
    ((r = top == Tops ? runnerOf<W, Tops> (masked, changing, flow) : r), ...);
    return r;
}
} // namespace

//==============================================================================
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
        for (int i = 0; i < 5; ++i)
        {
            st.c[i][0] = laneA ? a.coefficients[s][i] : (i == 0 ? 1.0 : 0.0);
            st.c[i][1] = laneB ? b.coefficients[s][i] : (i == 0 ? 1.0 : 0.0);
        }
        for (int i = 0; i < 4; ++i)
        {
            st.z[i][0] = laneA ? a.state[s][i] : 0.0;
            st.z[i][1] = laneB ? b.state[s][i] : 0.0;
        }
        st.state[0] = laneA ? a.state[s] : nullptr;
        st.state[1] = laneB ? b.state[s] : nullptr;
        st.encode = coded && s == 0;
        st.decode = coded && s == sections - 1;
        st.id = id;
    }
    packedWidth = 0;
}

bool StageProgram::holdsBand (int& position, int id, const BandPath& p, const QuorvelIIRFilter& a, const QuorvelIIRFilter& b) const noexcept
{
    const bool runA = p.onL || p.onM, runB = p.onR || p.onS, coded = p.onM || p.onS;
    const int sectionsA = runA ? a.getNumSections() : 0;
    const int sectionsB = runB ? b.getNumSections() : 0;
    const int sections = std::max (sectionsA, sectionsB);
    if (position + sections > numStages)
        return false;

    for (int s = 0; s < sections; ++s)
    {
        const auto& st = stages[position + s];
        const bool laneA = s < sectionsA, laneB = s < sectionsB;
        if (st.id != id || st.encode != (coded && s == 0) || st.decode != (coded && s == sections - 1)
            || st.state[0] != (laneA ? a.state[s] : nullptr) || st.state[1] != (laneB ? b.state[s] : nullptr))
            return false;
        for (int i = 0; i < 5; ++i)
            if ((laneA && std::memcmp (&st.c[i][0], &a.coefficients[s][i], sizeof (double)) != 0)
                || (laneB && std::memcmp (&st.c[i][1], &b.coefficients[s][i], sizeof (double)) != 0))
                return false;
        for (int i = 0; i < 4; ++i)
            if ((laneA && std::memcmp (&st.z[i][0], &a.state[s][i], sizeof (double)) != 0)
                || (laneB && std::memcmp (&st.z[i][1], &b.state[s][i], sizeof (double)) != 0))
                return false;
    }
    position += sections;
    return true;
}

template <int W>
void StageProgram::pack() noexcept
{
    constexpr int S = W / 2;
    const int numVectors = (numStages + S - 1) / S;
    for (int v = 0; v < numVectors; ++v)
    {
        double* c = packedCoefficients + 5 * W * v;
        double* z = packedStates + 4 * W * v;
        long long* m = packedMasks + 3 * W * v;
        for (int k = 0; k < S; ++k)
        {
            const int s = v * S + k;
            for (int lane = 0; lane < 2; ++lane)
            {
                const int l = 2 * k + lane;
                if (s < numStages)
                {
                    const auto& st = stages[s];
                    for (int i = 0; i < 5; ++i)
                        c[i * W + l] = st.c[i][lane];
                    for (int i = 0; i < 4; ++i)
                        z[i * W + l] = st.z[i][lane];
                    m[l] = st.encode ? -1 : 0;
                    m[W + l] = st.state[lane] == nullptr ? -1 : 0;
                    m[2 * W + l] = st.decode ? -1 : 0;
                }
                else
                {
                    // Padding: its results are never used.
                    for (int i = 0; i < 5; ++i)
                        c[i * W + l] = i == 0 ? 1.0 : 0.0;
                    for (int i = 0; i < 4; ++i)
                        z[i * W + l] = 0.0;
                    m[l] = m[W + l] = m[2 * W + l] = 0;
                }
            }
        }
    }

    for (int g = 0; g * 2 * S < numStages; ++g)
    {
        bool masked = false;
        for (int s = g * 2 * S; s < std::min (numStages, (g + 1) * 2 * S); ++s)
            masked = masked || stages[s].encode || stages[s].decode || stages[s].state[0] == nullptr || stages[s].state[1] == nullptr;
        groupMasked[g] = masked;
    }
    packedWidth = W;
}

template <int W>
void StageProgram::unpack() noexcept
{
    constexpr int S = W / 2;
    for (int s = 0; s < numStages; ++s)
    {
        auto& st = stages[s];
        const double* c = packedCoefficients + 5 * W * (s / S);
        const double* z = packedStates + 4 * W * (s / S);
        for (int lane = 0; lane < 2; ++lane)
        {
            const int l = 2 * (s % S) + lane;
            for (int i = 0; i < 5; ++i)
                st.c[i][lane] = c[i * W + l];
            for (int i = 0; i < 4; ++i)
                st.z[i][lane] = z[i * W + l];
            if (st.state[lane] != nullptr)
                for (int i = 0; i < 4; ++i)
                    st.state[lane][i] = z[i * W + l];
        }
    }
}

template <int W>
void StageProgram::runWidth (StereoSample* x, int n, const CoefficientChange* changes, int numChanges, int origin, Flow flow) noexcept
{
    constexpr int S = W / 2;
    if (packedWidth != W)
        pack<W>();

    GroupChanges changesOfGroup;
    changesOfGroup.list = changes;
    changesOfGroup.count = numChanges;
    changesOfGroup.origin = origin;
    changesOfGroup.slots = changeSlots;
    changesOfGroup.designs = changeDesigns;
    for (int g = 0; g * 2 * S < numStages; ++g)
    {
        const int first = g * 2 * S;
        const int top = std::min (numStages - first, 2 * S) - 1;
        if (numChanges > 0)
        {
            changesOfGroup.top = top;
            changesOfGroup.firstChange = 0;
            for (int k = 0; k <= top; ++k)
            {
                const auto& st = stages[first + k];
                changesOfGroup.id[k] = st.id;
                changesOfGroup.bandBit[k] = st.id < 0 ? 0u : 1u << st.id;
                changesOfGroup.designOffset[k] = 5 * std::max (st.id, 0);
                changesOfGroup.laneA[k] = st.state[0] != nullptr;
                changesOfGroup.laneB[k] = st.state[1] != nullptr;
            }
        }
        const GroupArgs args { packedCoefficients + 5 * W * (first / S), packedStates + 4 * W * (first / S),
                               packedMasks + 3 * W * (first / S), &changesOfGroup, x, n };
        // Only the first group takes silence; the others take what the one before left.
        const Flow groupFlow = g > 0 && flow == Flow::ringing ? Flow::backward : flow;
        selectRunner<W> (top, groupMasked[g], numChanges > 0, groupFlow, std::make_integer_sequence<int, 2 * S>()) (args);
    }
    unpack<W>();
}

void StageProgram::run (StereoSample* x, int n, const CoefficientChange* changes, int numChanges, int origin, Flow flow) noexcept
{
    if (n <= 0 || numStages == 0)
        return;

    switch (dsp::vectorWidth::active())
    {
        case 8: runWidth<8> (x, n, changes, numChanges, origin, flow); break;
        case 4: runWidth<4> (x, n, changes, numChanges, origin, flow); break;
        default: runWidth<2> (x, n, changes, numChanges, origin, flow); break;
    }
}

} // namespace tessaline
