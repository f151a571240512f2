#pragma once

namespace tessaline::dsp
{

/** Sum of the products of two arrays of n doubles, in double precision. */
inline double dotProduct (const double* a, const double* b, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

/**
    Sum of the products of two arrays of 65 doubles, in double precision. Four running sums
    take every fourth product, so the compiler may keep them in vector registers without
    reordering anything itself; the 65th product and the partial sums are added last.
*/
inline double dotProduct65 (const double* a, const double* b) noexcept
{
    constexpr int lanes = 4;
    double partial[lanes] {};
    for (int i = 0; i < 64; i += lanes)
        for (int k = 0; k < lanes; ++k)
            partial[k] += a[i + k] * b[i + k];
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + a[64] * b[64];
}

/**
    dotProduct65 of the taps with 65 interleaved stereo pairs (a0 b0 a1 b1 ...), for both
    channels at once and for count windows, the k-th starting k * stride pairs after the
    first: out[2 k] and out[2 k + 1] take channel a's and channel b's sum, bit for bit what
    dotProduct65 gives on each channel alone. Runs in the widest vectors in use.
*/
void stereoDotProducts65 (const double* pairs, int stride, int count, const double* taps, double* out) noexcept;

} // namespace tessaline::dsp
