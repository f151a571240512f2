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

/** A peaking band whose effective gain lies closer to 0 dB than this is the identity section. */
constexpr double minimumPeakingGainDb = 1.0e-6;

/** The shelves' radicand under the square root of Q' never falls below this, which keeps
    their poles strictly inside the unit circle at large bandwidths and gains. */
constexpr double minimumShelfRadicand = 1.0e-4;

/** The highest band frequency a design uses, as a fraction of the design rate. */
constexpr double maximumDesignFrequencyRatio = 0.46;

/** The highest band frequency in Hz that a design at this rate uses; higher ones are limited to it. */
double designFrequencyLimit (double rate) noexcept;

/**
    Designs one band's section from its inputs: gain in dB, frequency in Hz, bandwidth in
    octaves, type code, slope code (low/high pass only: 0 = 6, 1 = 12, 2 = 24, 3 = 48 dB per
    octave), the linear-phase switch (which halves the gain, since the band runs forward and
    backward) and the design rate (host rate times the upsampling factor).

    Inputs that cannot be designed (a rate, frequency or bandwidth that is not positive and
    finite, or a gain that is not finite) give the identity section.
*/
BandCoefficients designBand (double gainDb, double frequencyHz, double bandwidthOctaves,
                             int type, int slope, bool linearPhase, double rate) noexcept;

} // namespace tessaline
