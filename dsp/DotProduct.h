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

} // namespace tessaline::dsp
