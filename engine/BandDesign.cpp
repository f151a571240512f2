#include "engine/BandDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline
{

namespace
{
// The designs use these decimal values of pi and 2 pi on purpose (not full precision),
// so that a band's coefficients come out the same on every platform and in every build.
constexpr double pi = 3.14159265358979;
constexpr double twoPi = 6.28318530717958;
constexpr double piSquared = 9.869604401089338;
constexpr double sqrt2 = 1.4142135623730951;
constexpr double halfLn2 = 0.34657359027997264;

BandCoefficients makeSection (double b0, double b1, double b2, double a1, double a2, int count) noexcept
{
    BandCoefficients band;
    band.coefficients[0] = b0;
    band.coefficients[1] = b1;
    band.coefficients[2] = b2;
    band.coefficients[3] = a1;
    band.coefficients[4] = a2;
    band.count = count;
    return band;
}

/** Whether a section's coefficients are finite and its poles strictly inside the unit circle. */
bool isFiniteAndStable (const BandCoefficients& c) noexcept
{
    for (const double x : c.coefficients)
        if (! std::isfinite (x))
            return false;
    const double a1 = c.coefficients[3], a2 = c.coefficients[4];
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

using PeakingShape = BandDesigner::PeakingShape;
using PeakingLevel = BandDesigner::PeakingLevel;

/** The level terms of a peaking band: its gain at the Nyquist frequency and at the band
    edges, squared, and their distances. */
PeakingLevel makePeakingLevel (double gEff, bool linearPhase) noexcept
{
    const double threshold = linearPhase ? 3.0 : 6.0;
    const double offset = linearPhase ? 1.5 : 3.0;
    const double gB = std::abs (gEff) > threshold ? gEff - offset * (gEff > 0.0 ? 1.0 : -1.0)
                                                  : gEff / 2.0;

    const double G = std::pow (10.0, gEff / 20.0);
    const double GB = std::pow (10.0, gB / 20.0);
    const double G2 = G * G;
    const double GB2 = GB * GB;
    return { G2, GB2, std::abs (GB2 - 1.0), std::abs (G2 - GB2), std::abs (G2 - 1.0) };
}

/** The shape terms of a peaking band at w0. tanHalf is tan (w0 / 2), sinhOfBandwidth
    sinh (ln 2 / 2 * bw) and edgeExponent ln 2 / 2 * bw * w0 / sin w0. */
PeakingShape makePeakingShape (double w0, double tanHalf, double sinhOfBandwidth, double edgeExponent) noexcept
{
    double dw = 2.0 * w0 * sinhOfBandwidth;
    if (pi < w0 + dw)
        dw = pi - w0;

    return { w0, dw * dw, (w0 * w0 - piSquared) * (w0 * w0 - piSquared), tanHalf * tanHalf,
             2.0 * tanHalf * std::sinh (edgeExponent) };
}

/** Peaking band with unit gain at DC and a prescribed gain at the Nyquist frequency. */
inline __attribute__ ((always_inline)) BandCoefficients designPeaking (const PeakingLevel& l, const PeakingShape& s) noexcept
{
    const double G2 = l.G2, GB2 = l.GB2, F = l.F, D1 = l.D1, D2 = l.D2;
    const double dw2 = s.dw2, nyquistDistance = s.nyquistDistance, tanHalf2 = s.tanHalf2, DW = s.DW;

    const double G1 = std::sqrt ((G2 * F * piSquared * dw2 / D1 + nyquistDistance)
                                 / (F * piSquared * dw2 / D1 + nyquistDistance));
    const double G12 = G1 * G1;

    const double W2 = std::sqrt (std::abs (G2 - G12) / D2) * tanHalf2;

    const double C = DW * DW * std::abs (GB2 - G12)
                     - 2.0 * W2 * (std::abs (GB2 - G1) - std::sqrt (std::abs (GB2 - G12) * F));
    const double D = 2.0 * W2 * (std::abs (G2 - G1) - std::sqrt (std::abs (G2 - G12) * D2));

    const double A = std::sqrt ((C + D) / D1);
    const double B = std::sqrt ((G2 * C + GB2 * D) / D1);

    const double a0 = 1.0 + W2 + A;
    const auto section = makeSection ((G1 + W2 + B) / a0,
                                      -2.0 * (G1 - W2) / a0,
                                      (G1 + W2 - B) / a0,
                                      -2.0 * (1.0 - W2) / a0,
                                      (1.0 + W2 - A) / a0,
                                      1);

    // Gains within about 1e-14 dB of 0 (the residues of a gain ramp through 0 dB) leave G, GB
    // and their squares rounded to 1 or next to it: the differences above are then 0 or a few
    // units of rounding, and the design divides 0 by 0 or comes out unstable. There, and only
    // there, the band is the identity section; anywhere else it is the design, however small
    // its gain, so a ramp's designs follow each other without a break.
    return isFiniteAndStable (section) ? section : BandCoefficients();
}

/** Whether a band's inputs can be designed: a rate, frequency and bandwidth positive and
    finite and a finite gain. */
bool isUsable (double gainDb, double frequencyHz, double bandwidthOctaves, double rate) noexcept
{
    return std::isfinite (gainDb) && std::isfinite (frequencyHz) && std::isfinite (bandwidthOctaves)
           && std::isfinite (rate) && rate > 0.0 && frequencyHz > 0.0 && bandwidthOctaves > 0.0;
}

bool isFirstOrderPass (int type, int slope) noexcept
{
    return isPass (type) && slope == slope6dB;
}

double peakingEdgeExponent (double w0, double sinW0, double bw) noexcept
{
    return halfLn2 * bw * w0 / sinW0;
}

bool peakingNeedsLimit (double w0, double edgeExponent) noexcept
{
    return ! (w0 < pi && edgeExponent <= maximumPeakingBandwidthExponent);
}

/** The angle w in (0, pi) where w / sin w = q, for q > 1. */
double angleOfSpread (double q) noexcept
{
    // w - q sin w is convex on (0, pi) and positive at pi: Newton's steps from pi fall
    // monotonically onto the root, a handful of them to full precision.
    double w = pi;
    for (int i = 0; i < 64; ++i)
    {
        const double next = w - (w - q * std::sin (w)) / (1.0 - q * std::cos (w));
        if (! (next < w))
            break;
        w = next;
    }
    return w;
}

int sectionsForSlope (int slope) noexcept
{
    return slope == slope12dB ? 1 : (slope == slope24dB ? 2 : 4);
}

BandCoefficients designLowPass (double frequencyHz, int slope, double rate) noexcept
{
    if (slope == slope6dB)
    {
        const double p = std::exp (-twoPi * frequencyHz / rate);
        const double b0 = (1.0 - p) / 1.12;
        return makeSection (b0, 0.12 * b0, 0.0, -p, 0.0, 1);
    }

    const double t = std::tan (pi * frequencyHz / rate);
    const double K = 1.0 / t;
    const double A = 1.0 / (1.0 + sqrt2 * K + K * K);
    return makeSection (A, 2.0 * A, A, 2.0 * A * (1.0 - K * K), A * (1.0 - sqrt2 * K + K * K),
                        sectionsForSlope (slope));
}

BandCoefficients designHighPass (double frequencyHz, int slope, double rate) noexcept
{
    if (slope == slope6dB)
    {
        const double p = std::exp (-twoPi * frequencyHz / rate);
        const double b0 = (1.0 + p) / 2.0;
        return makeSection (b0, -b0, 0.0, -p, 0.0, 1);
    }

    const double t = std::tan (pi * frequencyHz / rate);
    const double A = 1.0 / (1.0 + sqrt2 * t + t * t);
    return makeSection (A, -2.0 * A, A, 2.0 * A * (t * t - 1.0), A * (t * t + 1.0 - sqrt2 * t),
                        sectionsForSlope (slope));
}

BandDesigner::ShelfShape makeShelfShape (double w0) noexcept
{
    return { std::sin (w0), std::cos (w0) };
}

double shelfLevel (double gEff) noexcept
{
    return std::pow (10.0, gEff / 40.0);
}

BandCoefficients designShelf (double A, const BandDesigner::ShelfShape& shape, double bw, bool low) noexcept
{
    const double S = 0.675 * bw;
    const double s = shape.s;
    const double co = shape.co;

    // At large bandwidths and gains the radicand approaches 0 (or passes it), which puts the
    // poles on the unit circle; a small floor keeps them strictly inside.
    const double radicand = 2.0 * A + (1.0 / S - 1.0) * (A * A + 1.0);
    const double sQ = s * std::sqrt (radicand > minimumShelfRadicand ? radicand : minimumShelfRadicand);

    const double ap = A + 1.0;
    const double am = A - 1.0;

    if (low)
    {
        const double a0 = ap + am * co + sQ;
        return makeSection (A * (ap - am * co + sQ) / a0,
                            2.0 * A * (am - ap * co) / a0,
                            A * (ap - am * co - sQ) / a0,
                            -2.0 * (am + ap * co) / a0,
                            (ap + am * co - sQ) / a0,
                            1);
    }

    const double a0 = ap - am * co + sQ;
    return makeSection (A * (ap + am * co + sQ) / a0,
                        -2.0 * A * (am + ap * co) / a0,
                        A * (ap + am * co - sQ) / a0,
                        2.0 * (am - ap * co) / a0,
                        (ap - am * co - sQ) / a0,
                        1);
}
/** The shape terms of a peaking band. Without upsampling at a low host rate a band can lie
    near or above the design rate's Nyquist frequency, where the design degenerates: such a band
    is designed at the highest frequency that stays clear of that, for its bandwidth. */
inline __attribute__ ((always_inline)) PeakingShape peakingShapeAt (double frequencyHz, double bw, double rate, double sinhOfBandwidth) noexcept
{
    double w0 = twoPi * frequencyHz / rate;
    double edgeExponent = peakingEdgeExponent (w0, std::sin (w0), bw);
    if (peakingNeedsLimit (w0, edgeExponent))
    {
        w0 = twoPi * designFrequencyLimit (filterPeaking, slope12dB, bw, rate) / rate;
        edgeExponent = peakingEdgeExponent (w0, std::sin (w0), bw);
    }
    return makePeakingShape (w0, std::tan (w0 / 2.0), sinhOfBandwidth, edgeExponent);
}

/** The low and high passes are stable up to just below the Nyquist frequency (the first-order
    ones everywhere) and keep their frequency there. */
inline __attribute__ ((always_inline)) BandCoefficients designPass (int type, int slope, double frequencyHz, double bw, double rate) noexcept
{
    const double limit = designFrequencyLimit (type, slope, bw, rate);
    const double f = frequencyHz < limit ? frequencyHz : limit;
    return type == filterLowPass ? designLowPass (f, slope, rate) : designHighPass (f, slope, rate);
}

/** A shelf's angle: the shelves keep their frequency below the Nyquist frequency too. */
double shelfAngle (int type, int slope, double frequencyHz, double bw, double rate) noexcept
{
    const double limit = designFrequencyLimit (type, slope, bw, rate);
    const double f = frequencyHz < limit ? frequencyHz : limit;
    return twoPi * f / rate;
}
} // namespace

double designFrequencyLimit (int type, int slope, double bandwidthOctaves, double rate) noexcept
{
    if (isFirstOrderPass (type, slope))
        return std::numeric_limits<double>::infinity();
    if (type != filterPeaking)
        return maximumSecondOrderFrequencyRatio * rate;

    // Bandwidths far beyond the parameter's range would leave no angle at all.
    const double q = std::max (maximumPeakingBandwidthExponent / (halfLn2 * bandwidthOctaves), 1.000001);
    return angleOfSpread (q) * rate / twoPi;
}

// The designer's steps below are inlined into design, their one caller, which runs for every
// moving band at every input sample: calls between them would cost a noticeable part of it.
inline __attribute__ ((always_inline)) const BandDesigner::PeakingShape& BandDesigner::peakingShapeFor (double frequencyHz, double bandwidthOctaves, double rate) noexcept
{
    if (frequencyHz == peakingShapeKey[0] && bandwidthOctaves == peakingShapeKey[1] && rate == peakingShapeKey[2])
        return peakingShape;

    // The sine and tangent of the angle stay while the bandwidth moves alone, the sinh of the
    // bandwidth while the frequency moves alone.
    if (! (frequencyHz == angleKey[0] && rate == angleKey[1]))
    {
        angle = twoPi * frequencyHz / rate;
        sinOfAngle = std::sin (angle);
        tanOfHalfAngle = std::tan (angle / 2.0);
        angleKey[0] = frequencyHz;
        angleKey[1] = rate;
    }
    if (bandwidthOctaves != sinhKey)
    {
        sinhOfBandwidth = std::sinh (halfLn2 * bandwidthOctaves);
        sinhKey = bandwidthOctaves;
    }

    // A band that the design rate's limit moves is designed as from scratch.
    const double edgeExponent = peakingEdgeExponent (angle, sinOfAngle, bandwidthOctaves);
    peakingShape = peakingNeedsLimit (angle, edgeExponent)
                       ? peakingShapeAt (frequencyHz, bandwidthOctaves, rate, sinhOfBandwidth)
                       : makePeakingShape (angle, tanOfHalfAngle, sinhOfBandwidth, edgeExponent);
    peakingShapeKey[0] = frequencyHz;
    peakingShapeKey[1] = bandwidthOctaves;
    peakingShapeKey[2] = rate;
    return peakingShape;
}

inline __attribute__ ((always_inline)) BandCoefficients BandDesigner::designPeakingBand (const Inputs& in, double gEff) noexcept
{
    const auto& shape = peakingShapeFor (in.frequencyHz, in.bandwidthOctaves, in.rate);
    if (! (gEff == peakingLevelKey && in.linearPhase == peakingLevelLinearPhase))
    {
        peakingLevel = makePeakingLevel (gEff, in.linearPhase);
        peakingLevelKey = gEff;
        peakingLevelLinearPhase = in.linearPhase;
    }
    return designPeaking (peakingLevel, shape);
}

inline __attribute__ ((always_inline)) BandCoefficients BandDesigner::designShelfBand (const Inputs& in, double gEff) noexcept
{
    if (! (in.frequencyHz == shelfShapeKey[0] && in.rate == shelfShapeKey[1]))
    {
        shelfShape = makeShelfShape (shelfAngle (in.type, in.slope, in.frequencyHz, in.bandwidthOctaves, in.rate));
        shelfShapeKey[0] = in.frequencyHz;
        shelfShapeKey[1] = in.rate;
    }
    if (gEff != shelfLevelKey)
    {
        shelfA = shelfLevel (gEff);
        shelfLevelKey = gEff;
    }
    return designShelf (shelfA, shelfShape, in.bandwidthOctaves, in.type == filterLowShelf);
}

inline __attribute__ ((always_inline)) BandCoefficients BandDesigner::designAnew (const Inputs& in) noexcept
{
    if (! isUsable (in.gainDb, in.frequencyHz, in.bandwidthOctaves, in.rate))
        return {};
    const double gEff = in.linearPhase ? in.gainDb / 2.0 : in.gainDb;
    if (in.type == filterPeaking)
        return in.gainDb == 0.0 ? BandCoefficients() : designPeakingBand (in, gEff);
    if (isPass (in.type))
        return designPass (in.type, in.slope, in.frequencyHz, in.bandwidthOctaves, in.rate);
    return designShelfBand (in, gEff);
}

BandCoefficients designBand (double gainDb, double frequencyHz, double bandwidthOctaves,
                             int type, int slope, bool linearPhase, double rate) noexcept
{
    // The same steps as a designer's, without the terms it keeps.
    if (! isUsable (gainDb, frequencyHz, bandwidthOctaves, rate))
        return {};
    const double gEff = linearPhase ? gainDb / 2.0 : gainDb;
    if (type == filterPeaking)
        return gainDb == 0.0 ? BandCoefficients()
                             : designPeaking (makePeakingLevel (gEff, linearPhase),
                                              peakingShapeAt (frequencyHz, bandwidthOctaves, rate, std::sinh (halfLn2 * bandwidthOctaves)));
    if (isPass (type))
        return designPass (type, slope, frequencyHz, bandwidthOctaves, rate);
    return designShelf (shelfLevel (gEff), makeShelfShape (shelfAngle (type, slope, frequencyHz, bandwidthOctaves, rate)),
                        bandwidthOctaves, type == filterLowShelf);
}

const BandCoefficients& BandDesigner::design (double gainDb, double frequencyHz, double bandwidthOctaves,
                                              int type, int slope, bool linearPhase, double rate) noexcept
{
    // Inputs that a type does not read are left out of the comparison, so that a pass whose
    // gain or bandwidth moves, or a band whose slope changes where it has none, is not designed
    // again: the passes read neither the gain nor the bandwidth (where they can be designed),
    // the others no slope.
    Inputs in { gainDb, frequencyHz, bandwidthOctaves, rate, type, slope, linearPhase };
    if (isPass (type))
    {
        in.gainDb = std::isfinite (gainDb) ? 0.0 : gainDb;
        in.bandwidthOctaves = std::isfinite (bandwidthOctaves) && bandwidthOctaves > 0.0 ? 1.0 : bandwidthOctaves;
        in.linearPhase = false;
    }
    else
    {
        in.slope = 0;
    }
    if (! (hasLast && in == last))
    {
        result = designAnew (in);
        last = in;
        hasLast = true;
    }
    return result;
}

} // namespace tessaline
