#include "dsp/DotProduct.h"

#include "dsp/Vectors.h"
#include "dsp/VectorWidth.h"

#include <cstddef>
#include <cstring>

// The sums must round exactly as dotProduct65 does: no fused multiply-adds (-ffp-contract=off,
// and for Clang the pragma too).
#if defined(__clang__)
 #pragma STDC FP_CONTRACT OFF
#endif

namespace tessaline::dsp
{

namespace
{
/** dotProduct65 for both channels of interleaved pairs, in vectors of W doubles: lane
    (k, channel) of the accumulators takes every fourth product from product k on, as the
    running sums of dotProduct65 do, and the sums are joined in the same order. */
template <int W>
struct StereoDot
{
    using V = Vector<double, W>;
    using P = Vector<double, 2>;
    static constexpr int pairsPerVector = W / 2;
    static constexpr int numVectors = 4 / pairsPerVector; // accumulators: four running sums per channel

    alignas (64) double pairedTaps[2 * 64];
    double lastTap;

    explicit StereoDot (const double* taps) noexcept
    {
        for (int i = 0; i < 64; ++i)
            pairedTaps[2 * i] = pairedTaps[2 * i + 1] = taps[i];
        lastTap = taps[64];
    }

    /** Windows x[0], x[1], ... (G of them, each 65 pairs) into out[2 k], out[2 k + 1]; the
        taps are loaded once for all G windows. */
    template <int G>
    __attribute__ ((always_inline)) void some (const double* const (&x)[G], double* out) const noexcept
    {
        V sums[G][numVectors] {};
        TESSALINE_UNROLL_FULLY
        for (int i = 0; i < 64; i += 4)
        {
            for (int v = 0; v < numVectors; ++v)
            {
                V t;
                std::memcpy (&t, pairedTaps + 2 * i + v * W, sizeof t);
                for (int g = 0; g < G; ++g)
                {
                    V s;
                    std::memcpy (&s, x[g] + 2 * i + v * W, sizeof s);
                    sums[g][v] += t * s;
                }
            }
        }

        // ((p0 + p1) + (p2 + p3)) + t64 x64, per channel.
        for (int g = 0; g < G; ++g)
        {
            P p[4];
            for (int v = 0; v < numVectors; ++v)
                for (int k = 0; k < pairsPerVector; ++k)
                    for (int l = 0; l < 2; ++l)
                        p[v * pairsPerVector + k][l] = sums[g][v][2 * k + l];
            P last;
            std::memcpy (&last, x[g] + 2 * 64, sizeof last);
            const P total = ((p[0] + p[1]) + (p[2] + p[3])) + last * lastTap;
            std::memcpy (out + 2 * g, &total, sizeof total);
        }
    }

    __attribute__ ((always_inline)) void run (const double* pairs, int stride, int count, double* out) const noexcept
    {
        const ptrdiff_t step = 2 * (ptrdiff_t) stride;
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            const double* first = pairs + k * step;
            const double* const x[4] = { first, first + step, first + 2 * step, first + 3 * step };
            some<4> (x, out + 2 * k);
        }
        for (; k < count; ++k)
        {
            const double* const x[1] = { pairs + k * step };
            some<1> (x, out + 2 * k);
        }
    }
};

TESSALINE_TARGET_AVX512 void stereoDots8 (const double* pairs, int stride, int count, const double* taps, double* out) noexcept
{
    const StereoDot<8> dot (taps);
    dot.run (pairs, stride, count, out);
}

TESSALINE_TARGET_AVX2 void stereoDots4 (const double* pairs, int stride, int count, const double* taps, double* out) noexcept
{
    const StereoDot<4> dot (taps);
    dot.run (pairs, stride, count, out);
}

void stereoDots2 (const double* pairs, int stride, int count, const double* taps, double* out) noexcept
{
    const StereoDot<2> dot (taps);
    dot.run (pairs, stride, count, out);
}
} // namespace

void stereoDotProducts65 (const double* pairs, int stride, int count, const double* taps, double* out) noexcept
{
    switch (vectorWidth::active())
    {
        case 8: stereoDots8 (pairs, stride, count, taps, out); break;
        case 4: stereoDots4 (pairs, stride, count, taps, out); break;
        default: stereoDots2 (pairs, stride, count, taps, out); break;
    }
}

} // namespace tessaline::dsp
