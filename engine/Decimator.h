#pragma once

#include "dsp/DotProduct.h"
#include "engine/StereoSample.h"

namespace tessaline
{

/** The 65-tap decimation filters for the upsampling factors 2, 4 and 8. */
namespace decimation
{
    constexpr int numTaps = 65;
    constexpr int centre = 32;

    /** The table for a factor: 2 and 4 have their own, every other factor uses the one for 8. */
    const double* tapsForFactor (int factor) noexcept;
} // namespace decimation

/**
    Brings the upsampled signal back to the host rate: rings of the 65 most recent processed
    and dry subsamples per channel, each position stored twice so that the 65 values always
    lie contiguous, oldest first, from the write position on.
*/
class Decimator
{
public:
    Decimator() noexcept { clear(); }

    /** Zeroes the rings and the write position. */
    void clear() noexcept;

    /** Writes one subsample's processed pair (a, b) and dry pair. */
    void write (double a, double b, double dryA, double dryB) noexcept
    {
        const int p = decimationRingIndex;
        decimationRingA[p] = decimationRingA[p + decimation::numTaps] = a;
        decimationRingB[p] = decimationRingB[p + decimation::numTaps] = b;
        dryRingA[p] = dryRingA[p + decimation::numTaps] = dryA;
        dryRingB[p] = dryRingB[p + decimation::numTaps] = dryB;
        decimationRingIndex = p == decimation::numTaps - 1 ? 0 : p + 1;
    }

    /** After the write of an input sample's first subsample: the decimated pair and the
        dry pair delayed by the filter's centre (32 subsamples). */
    void read (const double* taps, double& outA, double& outB, double& dryOutA, double& dryOutB) const noexcept
    {
        const int q = decimationRingIndex;
        outA = dsp::dotProduct65 (taps, decimationRingA + q);
        outB = dsp::dotProduct65 (taps, decimationRingB + q);
        dryOutA = dryRingA[q + decimation::centre];
        dryOutB = dryRingB[q + decimation::centre];
    }

    /** How many places before the first subsample process uses for the history. */
    static constexpr int historyLength = decimation::numTaps - 1;

    /** write and read over the subsamples of count input samples at once: sub holds their
        processed subsamples (factor per input sample) and has historyLength free places
        before sub[0]; dry holds the input pairs, each the dry value of its input sample's
        first subsample (the later ones are zero). For every input sample k it gives out[k]
        and dryOut[k], bit for bit what read gives after the write of its first subsample. */
    void process (StereoSample* sub, const StereoSample* dry, int count, int factor, const double* taps,
                  StereoSample* out, StereoSample* dryOut) noexcept;

    alignas (16) double decimationRingA[2 * decimation::numTaps];
    alignas (16) double decimationRingB[2 * decimation::numTaps];
    alignas (16) double dryRingA[2 * decimation::numTaps];
    alignas (16) double dryRingB[2 * decimation::numTaps];
    int decimationRingIndex = 0;
};

} // namespace tessaline
