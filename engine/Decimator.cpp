#include "engine/Decimator.h"

#include "dsp/DotProduct.h"

#include <algorithm>
#include <iterator>

namespace tessaline
{

namespace decimation
{
namespace
{
// Placeholder: a pure delay of the centre tap until the real tables land.
struct CentreOnly
{
    double taps[numTaps] {};
    explicit CentreOnly (double centreTap) { taps[centre] = centreTap; }
};
const CentreOnly t2 (0.5), t4 (0.25), t8 (0.125);
} // namespace

const double* tapsForFactor (int factor) noexcept
{
    if (factor == 2)
        return t2.taps;
    if (factor == 4)
        return t4.taps;
    return t8.taps;
}
} // namespace decimation

void Decimator::clear() noexcept
{
    std::fill (std::begin (decimationRingA), std::end (decimationRingA), 0.0);
    std::fill (std::begin (decimationRingB), std::end (decimationRingB), 0.0);
    std::fill (std::begin (dryRingA), std::end (dryRingA), 0.0);
    std::fill (std::begin (dryRingB), std::end (dryRingB), 0.0);
    decimationRingIndex = 0;
}

void Decimator::write (double a, double b, double dryA, double dryB) noexcept
{
    const int p = decimationRingIndex;
    decimationRingA[p] = decimationRingA[p + decimation::numTaps] = a;
    decimationRingB[p] = decimationRingB[p + decimation::numTaps] = b;
    dryRingA[p] = dryRingA[p + decimation::numTaps] = dryA;
    dryRingB[p] = dryRingB[p + decimation::numTaps] = dryB;
    decimationRingIndex = p == decimation::numTaps - 1 ? 0 : p + 1;
}

void Decimator::read (const double* taps, double& outA, double& outB, double& dryOutA, double& dryOutB) const noexcept
{
    const int q = decimationRingIndex;
    outA = dsp::dotProduct (taps, decimationRingA + q, decimation::numTaps);
    outB = dsp::dotProduct (taps, decimationRingB + q, decimation::numTaps);
    dryOutA = dryRingA[q + decimation::centre];
    dryOutB = dryRingB[q + decimation::centre];
}

} // namespace tessaline
