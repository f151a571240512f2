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

/**
    Designs one band's section from its inputs: gain in dB, frequency in Hz, bandwidth in
    octaves, type code, slope code (low/high pass only: 0 = 6, 1 = 12, 2 = 24, 3 = 48 dB per
    octave), the linear-phase switch (which halves the gain, since the band runs forward and
    backward) and the design rate (host rate times the upsampling factor).
*/
BandCoefficients designBand (double gainDb, double frequencyHz, double bandwidthOctaves,
                             int type, int slope, bool linearPhase, double rate) noexcept;

} // namespace tessaline
