#pragma once

#include "engine/QuorvelIIRFilter.h"

namespace tessaline
{

/** Filter type codes of a band. Every value other than 0..3 designs a high shelf. */
enum FilterType : int
{
    filterPeaking = 0,
    filterLowPass = 1,
    filterHighPass = 2,
    filterLowShelf = 3,
    filterHighShelf = 4
};

/** The shelves' radicand under the square root of Q' never falls below this, which keeps
    their poles strictly inside the unit circle at large bandwidths and gains. */
constexpr double minimumShelfRadicand = 1.0e-4;

/** The second-order low and high passes and the shelves turn unstable at the design rate's
    Nyquist frequency and above it; they are designed at most at this fraction of the rate. */
constexpr double maximumSecondOrderFrequencyRatio = 0.4999;

/** The peaking design's bandwidth term sinh (ln 2 / 2 * bw * w0 / sin w0) grows without bound
    towards the Nyquist frequency, and its poles move towards +1 and -1 with it: from an
    exponent of about 31 they reach the unit circle in double precision. A peaking band is
    designed at most where the exponent is this large, which keeps the poles of every design
    in the parameter ranges at least 4e-10 inside the circle. */
constexpr double maximumPeakingBandwidthExponent = 16.0;

/** The highest frequency in Hz that a band of this type, slope and bandwidth (octaves) is
    designed at for a design rate; a higher band frequency is designed there. Infinite for the
    first-order low and high passes, which are stable at every frequency. */
double designFrequencyLimit (int type, int slope, double bandwidthOctaves, double rate) noexcept;

/**
    Designs one band's section from its inputs: gain in dB, frequency in Hz, bandwidth in
    octaves, type code, slope code (low/high pass only: 0 = 6, 1 = 12, 2 = 24, 3 = 48 dB per
    octave), the linear-phase switch (which halves the gain, since the band runs forward and
    backward) and the design rate (host rate times the upsampling factor).

    Inputs that cannot be designed (a rate, frequency or bandwidth that is not positive and
    finite, or a gain that is not finite) give the identity section, as does a peaking band at
    exactly 0 dB, or so close to it (within about 1e-14 dB) that its formulas give no finite,
    stable section.
*/
BandCoefficients designBand (double gainDb, double frequencyHz, double bandwidthOctaves,
                             int type, int slope, bool linearPhase, double rate) noexcept;

} // namespace tessaline
