#pragma once

#include "engine/QuorvelIIRFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tessaline::test
{

/** The decimal pi and 2 pi the designs use; angles built from them land exactly on w0. */
constexpr double designPi = 3.14159265358979;
constexpr double designTwoPi = 6.28318530717958;

/** H(e^jw) of one section: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
inline std::complex<double> sectionResponse (const BandCoefficients& band, double w)
{
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    const double* c = band.coefficients;
    return (c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2);
}

/** H(e^jw) of the band's cascade of `count` identical sections. */
inline std::complex<double> cascadeResponse (const BandCoefficients& band, double w)
{
    return std::pow (sectionResponse (band, w), band.count);
}

inline double cascadeMagnitude (const BandCoefficients& band, double w)
{
    return std::abs (cascadeResponse (band, w));
}

inline double decibels (double magnitude) { return 20.0 * std::log10 (magnitude); }
inline double fromDecibels (double db) { return std::pow (10.0, db / 20.0); }

/** The larger magnitude of the two roots of z^2 + a1 z + a2, the section's poles. */
inline double poleRadius (const BandCoefficients& band)
{
    const double a1 = band.coefficients[3];
    const double a2 = band.coefficients[4];
    const auto root = std::sqrt (std::complex<double> (a1 * a1 - 4.0 * a2, 0.0));
    return std::max (std::abs ((-a1 + root) / 2.0), std::abs ((-a1 - root) / 2.0));
}

inline bool allFinite (const BandCoefficients& band)
{
    return std::all_of (std::begin (band.coefficients), std::end (band.coefficients),
                        [] (double c) { return std::isfinite (c); });
}

} // namespace tessaline::test
