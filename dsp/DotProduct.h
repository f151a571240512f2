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

} // namespace tessaline::dsp
