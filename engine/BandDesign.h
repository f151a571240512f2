#pragma once

#include "engine/Codes.h"
#include "engine/QuorvelIIRFilter.h"

#include <limits>

namespace tessaline
{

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

/**
    Designs one band again and again while its inputs move, with the coefficients of designBand
    for the same inputs, bit for bit. It keeps the terms that only some inputs decide: a design
    whose inputs are those of the last one (or differ only in inputs its type does not read) is
    not made again, a gain that moves alone reuses the terms of the frequency and the bandwidth
    (the tangent, sine and sinh of the design), a frequency that moves reuses what the
    bandwidth alone decides, a bandwidth that moves the sine and tangent of the angle, and the
    level terms stay while only the frequency or the bandwidth moves.
*/
class BandDesigner
{
public:
    /** The design of designBand for these inputs. */
    const BandCoefficients& design (double gainDb, double frequencyHz, double bandwidthOctaves,
                                    int type, int slope, bool linearPhase, double rate) noexcept;

    /** The terms of a peaking design that its frequency, bandwidth and rate decide. */
    struct PeakingShape
    {
        double w0, dw2, nyquistDistance, tanHalf2, DW;
    };
    /** The terms of a peaking design that its gain decides. */
    struct PeakingLevel
    {
        double G2, GB2, F, D1, D2;
    };
    /** The sine and cosine of a shelf's angle, which its frequency and rate decide. */
    struct ShelfShape
    {
        double s, co;
    };

private:
    struct Inputs
    {
        double gainDb, frequencyHz, bandwidthOctaves, rate;
        int type, slope;
        bool linearPhase;

        bool operator== (const Inputs& o) const noexcept
        {
            return gainDb == o.gainDb && frequencyHz == o.frequencyHz && bandwidthOctaves == o.bandwidthOctaves
                   && rate == o.rate && type == o.type && slope == o.slope && linearPhase == o.linearPhase;
        }
    };

    BandCoefficients designAnew (const Inputs& in) noexcept;
    BandCoefficients designPeakingBand (const Inputs& in, double gEff) noexcept;
    BandCoefficients designShelfBand (const Inputs& in, double gEff) noexcept;
    const PeakingShape& peakingShapeFor (double frequencyHz, double bandwidthOctaves, double rate) noexcept;

    Inputs last {};
    bool hasLast = false;
    BandCoefficients result;

    // The kept terms and the inputs they were made from (NaN: none yet).
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    double sinhKey = none, sinhOfBandwidth = 0.0;
    double angleKey[2] { none, none };
    double angle = 0.0, sinOfAngle = 0.0, tanOfHalfAngle = 0.0;
    double peakingShapeKey[3] { none, none, none };
    PeakingShape peakingShape {};
    double peakingLevelKey = none;
    bool peakingLevelLinearPhase = false;
    PeakingLevel peakingLevel {};
    double shelfShapeKey[2] { none, none };
    ShelfShape shelfShape {};
    double shelfLevelKey = none, shelfA = 1.0;
};

} // namespace tessaline
