#pragma once

namespace tessaline::dsp
{

/** Two channels into interleaved pairs of doubles: pairs[2 k] = left[k], pairs[2 k + 1] = right[k]. */
void interleave (const float* left, const float* right, int n, double* pairs) noexcept;
void interleave (const double* left, const double* right, int n, double* pairs) noexcept;

/**
    Interleaved pairs times a gain into two channels: left[k] = pairs[2 k] * gain and
    right[k] = pairs[2 k + 1] * gain, rounded to the channels' sample type. peakLeft and
    peakRight become the largest of themselves and the magnitudes of the samples written,
    taken as floats (a NaN never becomes a peak).
*/
void scaleInto (const double* pairs, int n, double gain, float* left, float* right, float& peakLeft, float& peakRight) noexcept;
void scaleInto (const double* pairs, int n, double gain, double* left, double* right, float& peakLeft, float& peakRight) noexcept;

/** Zero stuffing: each of n interleaved pairs followed by factor - 1 pairs of zeros, into
    out (n * factor pairs); factor is 1, 2, 4 or 8. */
void stuff (const double* pairs, int n, int factor, double* out) noexcept;

/** Copies n interleaved pairs; with src null, zeroes them. Plain vector moves, never a string
    instruction: the engine's figures are counted in instructions. */
void copyPairs (const double* src, int n, double* dst) noexcept;

/** out = a + b for n interleaved pairs (each sum a[i] + b[i], in that order). */
void addPairs (const double* a, const double* b, int n, double* out) noexcept;

} // namespace tessaline::dsp
