/*
 * Converts between two separate channels and interleaved pairs of doubles, and zero-stuffs, copies
 * and adds such pair arrays, in the width that vectorWidth::active() reports. Each public function
 * switches on that width to a wrapper compiled for AVX-512, AVX2 or the baseline. The wrapper
 * calls an always-inlined template, so the template body is compiled with the wrapper's
 * instruction set. Each template works in whole vectors first and then finishes the leftover
 * elements one at a time, so any n is accepted, including zero. Unaligned loads and stores go
 * through memcpy into GNU vector types.
 */
#include "dsp/StereoPairs.h"

#include "dsp/Vectors.h"
#include "dsp/VectorWidth.h"

#include <cmath>
#include <cstring>

namespace tessaline::dsp
{

namespace
{
// When x is NaN the comparison is false and peak is returned, which is how a NaN never becomes a
// peak.
float largerPeak (float peak, float x) noexcept
{
    return peak < x ? x : peak;
}

/** K samples per channel at a time, in vectors of K doubles. */
template <int K, typename Sample>
struct Pairs
{
    using D = Vector<double, K>;
    using F = Vector<float, K>;
    using S = Vector<Sample, K>;

    // Converts K samples of each channel to doubles and shuffles them into 2K interleaved doubles,
    // which are stored as two vectors.
    __attribute__ ((always_inline)) static void interleave (const Sample* left, const Sample* right, int n, double* pairs) noexcept
    {
        int k = 0;
        for (; k + K <= n; k += K)
        {
            S l, r;
            std::memcpy (&l, left + k, sizeof l);
            std::memcpy (&r, right + k, sizeof r);
            const D dl = __builtin_convertvector (l, D), dr = __builtin_convertvector (r, D);
            D lo, hi;
            // In __builtin_shufflevector, indices 0..K-1 pick from dl and K..2K-1 from dr. For K =
            // 4, lo is l0 r0 l1 r1 and hi is l2 r2 l3 r3: the first and second halves of the 2K
            // interleaved doubles.
            if constexpr (K == 2)
            {
                lo = __builtin_shufflevector (dl, dr, 0, 2);
                hi = __builtin_shufflevector (dl, dr, 1, 3);
            }
            else if constexpr (K == 4)
            {
                lo = __builtin_shufflevector (dl, dr, 0, 4, 1, 5);
                hi = __builtin_shufflevector (dl, dr, 2, 6, 3, 7);
            }
            else
            {
                lo = __builtin_shufflevector (dl, dr, 0, 8, 1, 9, 2, 10, 3, 11);
                hi = __builtin_shufflevector (dl, dr, 4, 12, 5, 13, 6, 14, 7, 15);
            }
            std::memcpy (pairs + 2 * k, &lo, sizeof lo);
            std::memcpy (pairs + 2 * k + K, &hi, sizeof hi);
        }
        // The tail handles the n mod K samples left over, for example 3 samples when n is 11 and K
        // is 8.
        for (; k < n; ++k)
        {
            pairs[2 * k] = (double) left[k];
            pairs[2 * k + 1] = (double) right[k];
        }
    }

    __attribute__ ((always_inline)) static void scaleInto (const double* pairs, int n, double gain, Sample* left, Sample* right,
                                                          float& peakLeft, float& peakRight) noexcept
    {
        // Every lane starts from the incoming peak, so the lane-wise maximum below can only keep
        // or raise it.
        F peaksL {}, peaksR {};
        for (int i = 0; i < K; ++i)
        {
            peaksL[i] = peakLeft;
            peaksR[i] = peakRight;
        }
        int k = 0;
        for (; k + K <= n; k += K)
        {
            D lo, hi;
            std::memcpy (&lo, pairs + 2 * k, sizeof lo);
            std::memcpy (&hi, pairs + 2 * k + K, sizeof hi);
            // The gain is applied while still interleaved; the scalar tail multiplies the same
            // way, so each sample gets one rounding in the product and one in the cast.
            lo = lo * gain;
            hi = hi * gain;
            D l, r;
            if constexpr (K == 2)
            {
                // Even positions of the 2K doubles are left samples and odd ones are right. For K
                // = 4, l takes lo's lanes 0 and 2 and hi's lanes 0 and 2 (indices 4 and 6).
                l = __builtin_shufflevector (lo, hi, 0, 2);
                r = __builtin_shufflevector (lo, hi, 1, 3);
            }
            else if constexpr (K == 4)
            {
                l = __builtin_shufflevector (lo, hi, 0, 2, 4, 6);
                r = __builtin_shufflevector (lo, hi, 1, 3, 5, 7);
            }
            else
            {
                l = __builtin_shufflevector (lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
                r = __builtin_shufflevector (lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
            }
            // For double samples this conversion keeps the type; for float samples it rounds each
            // product to float.
            const S sl = __builtin_convertvector (l, S), sr = __builtin_convertvector (r, S);
            std::memcpy (left + k, &sl, sizeof sl);
            std::memcpy (right + k, &sr, sizeof sr);

            // |x| as a float: clear the sign bit.
            using U = Vector<unsigned int, K>;
            // The peak is measured on the double product converted to float, matching the scalar
            // tail's (float) l, so vector and tail agree.
            F fl = __builtin_convertvector (l, F), fr = __builtin_convertvector (r, F);
            fl = (F) ((U) fl & 0x7fffffffu);
            fr = (F) ((U) fr & 0x7fffffffu);
            // This is a lane-wise select. Where the comparison is false, including where fl is
            // NaN, the old peak stays.
            peaksL = peaksL < fl ? fl : peaksL;
            peaksR = peaksR < fr ? fr : peaksR;
        }
        // The K lane peaks are folded into the scalar peaks before the tail, which then continues
        // from them.
        for (int i = 0; i < K; ++i)
        {
            peakLeft = largerPeak (peakLeft, peaksL[i]);
            peakRight = largerPeak (peakRight, peaksR[i]);
        }
        for (; k < n; ++k)
        {
            const double l = pairs[2 * k] * gain, r = pairs[2 * k + 1] * gain;
            left[k] = (Sample) l;
            right[k] = (Sample) r;
            peakLeft = largerPeak (peakLeft, std::abs ((float) l));
            peakRight = largerPeak (peakRight, std::abs ((float) r));
        }
    }
};

/** Stuffing in vectors of W doubles: the pair and zeros, then whole vectors of zeros. */
template <int W, int Factor>
__attribute__ ((always_inline)) inline void stuffPairs (const double* pairs, int n, double* out) noexcept
{
    using V = Vector<double, W>;
    using P = Vector<double, 2>;
    // Each pair becomes 2 * Factor doubles: the pair itself followed by Factor - 1 zero pairs.
    // Factor 4 gives 8 doubles per input pair.
    constexpr int doubles = 2 * Factor;
    if constexpr (doubles < W)
    {
        // When one output group is narrower than a vector it is written element by element; with W
        // = 8 and Factor 2, each group is 4 doubles.
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < doubles; ++j)
                out[k * doubles + j] = j < 2 ? pairs[2 * k + j] : 0.0;
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            P p;
            std::memcpy (&p, pairs + 2 * k, sizeof p);
            V first;
            // first holds the pair followed by zeros. For W = 8 the shuffle repeats indices 2 and
            // 3, both taken from the zero vector P {}, to fill all eight lanes.
            if constexpr (W == 2)
                first = p;
            else if constexpr (W == 4)
                first = __builtin_shufflevector (p, P {}, 0, 1, 2, 3);
            else
                first = __builtin_shufflevector (p, P {}, 0, 1, 2, 3, 2, 3, 2, 3);
            double* o = out + k * doubles;
            std::memcpy (o, &first, sizeof first);
            const V zero {};
            // doubles and W are powers of two here, so the rest of the group is whole zero
            // vectors. Factor 8 with W = 2 gives 16 doubles: first, then three fixed zero stores
            // and four from the loop.
            if constexpr (doubles >= 2 * W)
                std::memcpy (o + W, &zero, sizeof zero);
            if constexpr (doubles >= 3 * W)
                std::memcpy (o + 2 * W, &zero, sizeof zero);
            if constexpr (doubles >= 4 * W)
                std::memcpy (o + 3 * W, &zero, sizeof zero);
            if constexpr (doubles >= 5 * W)
                for (int j = 4 * W; j < doubles; j += W)
                    std::memcpy (o + j, &zero, sizeof zero);
        }
    }
}

template <int W>
__attribute__ ((always_inline)) inline void stuffAny (const double* pairs, int n, int factor, double* out) noexcept
{
    // Factor 1 is a plain copy, and any value other than 1, 2 or 4 takes the factor-8 path.
    switch (factor)
    {
        case 1: std::memcpy (out, pairs, sizeof (double) * 2 * (size_t) n); break;
        case 2: stuffPairs<W, 2> (pairs, n, out); break;
        case 4: stuffPairs<W, 4> (pairs, n, out); break;
        default: stuffPairs<W, 8> (pairs, n, out); break;
    }
}

TESSALINE_TARGET_AVX512 void stuff8 (const double* pairs, int n, int factor, double* out) noexcept { stuffAny<8> (pairs, n, factor, out); }
TESSALINE_TARGET_AVX2 void stuff4 (const double* pairs, int n, int factor, double* out) noexcept { stuffAny<4> (pairs, n, factor, out); }
void stuff2 (const double* pairs, int n, int factor, double* out) noexcept { stuffAny<2> (pairs, n, factor, out); }

/** Copies (or zeroes) in vectors of W doubles, without turning into a library call. */
template <int W>
__attribute__ ((always_inline)) inline void copyPairsOf (const double* src, int n, double* dst) noexcept
{
    using V = Vector<double, W>;
    // The loops count doubles, 2n of them, not pairs, so the vector bound k + W <= doubles is in
    // doubles.
    const int doubles = 2 * n;
    int k = 0;
    // A null source zero-fills dst instead, using the same whole-vector stores and scalar tail.
    if (src == nullptr)
    {
        const V zero {};
        for (; k + W <= doubles; k += W)
            TESSALINE_COPY_INLINE (dst + k, &zero, sizeof zero);
        for (; k < doubles; ++k)
            dst[k] = 0.0;
        return;
    }
    for (; k + W <= doubles; k += W)
    {
        V v;
        TESSALINE_COPY_INLINE (&v, src + k, sizeof v);
        TESSALINE_COPY_INLINE (dst + k, &v, sizeof v);
    }
    for (; k < doubles; ++k)
        dst[k] = src[k];
}

TESSALINE_TARGET_AVX512 TESSALINE_NO_LIBRARY_COPIES void copyPairs8 (const double* s, int n, double* d) noexcept { copyPairsOf<8> (s, n, d); }
TESSALINE_TARGET_AVX2 TESSALINE_NO_LIBRARY_COPIES void copyPairs4 (const double* s, int n, double* d) noexcept { copyPairsOf<4> (s, n, d); }
TESSALINE_NO_LIBRARY_COPIES void copyPairs2 (const double* s, int n, double* d) noexcept { copyPairsOf<2> (s, n, d); }

template <int W>
__attribute__ ((always_inline)) inline void addPairsOf (const double* a, const double* b, int n, double* out) noexcept
{
    using V = Vector<double, W>;
    const int doubles = 2 * n;
    int k = 0;
    for (; k + W <= doubles; k += W)
    {
        V x, y;
        std::memcpy (&x, a + k, sizeof x);
        std::memcpy (&y, b + k, sizeof y);
        // Each output double is one addition a[k] + b[k], the same in the vector and scalar paths,
        // so the sums do not depend on the width.
        const V sum = x + y;
        std::memcpy (out + k, &sum, sizeof sum);
    }
    for (; k < doubles; ++k)
        out[k] = a[k] + b[k];
}

TESSALINE_TARGET_AVX512 void addPairs8 (const double* a, const double* b, int n, double* o) noexcept { addPairsOf<8> (a, b, n, o); }
TESSALINE_TARGET_AVX2 void addPairs4 (const double* a, const double* b, int n, double* o) noexcept { addPairsOf<4> (a, b, n, o); }
void addPairs2 (const double* a, const double* b, int n, double* o) noexcept { addPairsOf<2> (a, b, n, o); }

// Only these wrappers carry the target attribute; the always-inlined Pairs bodies take it from
// them, so AVX-512 code exists only inside interleave8 and scale8.
template <typename Sample>
TESSALINE_TARGET_AVX512 void interleave8 (const Sample* l, const Sample* r, int n, double* pairs) noexcept
{
    Pairs<8, Sample>::interleave (l, r, n, pairs);
}

template <typename Sample>
TESSALINE_TARGET_AVX2 void interleave4 (const Sample* l, const Sample* r, int n, double* pairs) noexcept
{
    Pairs<4, Sample>::interleave (l, r, n, pairs);
}

template <typename Sample>
void interleave2 (const Sample* l, const Sample* r, int n, double* pairs) noexcept
{
    Pairs<2, Sample>::interleave (l, r, n, pairs);
}

template <typename Sample>
TESSALINE_TARGET_AVX512 void scale8 (const double* pairs, int n, double gain, Sample* l, Sample* r, float& pl, float& pr) noexcept
{
    Pairs<8, Sample>::scaleInto (pairs, n, gain, l, r, pl, pr);
}

template <typename Sample>
TESSALINE_TARGET_AVX2 void scale4 (const double* pairs, int n, double gain, Sample* l, Sample* r, float& pl, float& pr) noexcept
{
    Pairs<4, Sample>::scaleInto (pairs, n, gain, l, r, pl, pr);
}

template <typename Sample>
void scale2 (const double* pairs, int n, double gain, Sample* l, Sample* r, float& pl, float& pr) noexcept
{
    Pairs<2, Sample>::scaleInto (pairs, n, gain, l, r, pl, pr);
}

template <typename Sample>
void interleaveAny (const Sample* left, const Sample* right, int n, double* pairs) noexcept
{
    // The width is read on every call, so a change made through vectorWidth::force applies from
    // the next call on.
    switch (vectorWidth::active())
    {
        case 8: interleave8 (left, right, n, pairs); break;
        case 4: interleave4 (left, right, n, pairs); break;
        default: interleave2 (left, right, n, pairs); break;
    }
}

template <typename Sample>
void scaleAny (const double* pairs, int n, double gain, Sample* left, Sample* right, float& peakLeft, float& peakRight) noexcept
{
    switch (vectorWidth::active())
    {
        case 8: scale8 (pairs, n, gain, left, right, peakLeft, peakRight); break;
        case 4: scale4 (pairs, n, gain, left, right, peakLeft, peakRight); break;
        default: scale2 (pairs, n, gain, left, right, peakLeft, peakRight); break;
    }
}
} // namespace

// Width 8 and 4 get their own wrappers, and any other value falls to the two-double code.
void stuff (const double* pairs, int n, int factor, double* out) noexcept
{
    switch (vectorWidth::active())
    {
        case 8: stuff8 (pairs, n, factor, out); break;
        case 4: stuff4 (pairs, n, factor, out); break;
        default: stuff2 (pairs, n, factor, out); break;
    }
}

void copyPairs (const double* src, int n, double* dst) noexcept
{
    switch (vectorWidth::active())
    {
        case 8: copyPairs8 (src, n, dst); break;
        case 4: copyPairs4 (src, n, dst); break;
        default: copyPairs2 (src, n, dst); break;
    }
}

void addPairs (const double* a, const double* b, int n, double* out) noexcept
{
    switch (vectorWidth::active())
    {
        case 8: addPairs8 (a, b, n, out); break;
        case 4: addPairs4 (a, b, n, out); break;
        default: addPairs2 (a, b, n, out); break;
    }
}

// Both sample types share one template; only the conversion to and from double differs.
void interleave (const float* left, const float* right, int n, double* pairs) noexcept { interleaveAny (left, right, n, pairs); }
void interleave (const double* left, const double* right, int n, double* pairs) noexcept { interleaveAny (left, right, n, pairs); }

void scaleInto (const double* pairs, int n, double gain, float* left, float* right, float& peakLeft, float& peakRight) noexcept
{
    scaleAny (pairs, n, gain, left, right, peakLeft, peakRight);
}

void scaleInto (const double* pairs, int n, double gain, double* left, double* right, float& peakLeft, float& peakRight) noexcept
{
    scaleAny (pairs, n, gain, left, right, peakLeft, peakRight);
}

} // namespace tessaline::dsp
