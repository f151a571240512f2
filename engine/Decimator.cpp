#include "engine/Decimator.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tessaline
{

namespace decimation
{
namespace
{
// Taps 0 to 32 of the factor-2 filter; taps 33 to 64 mirror them.
constexpr double halfTaps2[centre + 1] = {
    0.0, -0.00447114140844, 0.0, 0.002940124097676,
    0.0, -0.003911257181805, 0.0, 0.005034111518076,
    0.0, -0.006334910453684, 0.0, 0.008125328579931,
    0.0, -0.009982755278761, 0.0, 0.01269008998764,
    0.0, -0.01539805019446, 0.0, 0.01953198879721,
    0.0, -0.0245648866299, 0.0, 0.03174695959904,
    0.0, -0.04261733505029, 0.0, 0.06153721527393,
    0.0, -0.1047833473218, 0.0, 0.3179621179535,
    0.5,
};
// Taps 0 to 32 of the factor-4 filter; taps 33 to 64 mirror them.
constexpr double halfTaps4[centre + 1] = {
    0.0, -0.004472041387851, -0.003635272454037, -0.002670301004755,
    0.0, 0.003190582545604, 0.005007095767643, 0.003938379444108,
    0.0, -0.004878372856833, -0.007671680405138, -0.006027432789655,
    0.0, 0.007424306043439, 0.01164619991415, 0.009135356697976,
    0.0, -0.01126597705507, -0.01772979524336, -0.01398211829353,
    0.0, 0.01757354063316, 0.02807791601582, 0.0225978605711,
    0.0, -0.03024903477681, -0.05072635412101, -0.04363611435702,
    0.0, 0.07419349958246, 0.1583672537903, 0.2248021109138,
    0.25,
};
// Taps 0 to 32 of the factor-8 filter; taps 33 to 64 mirror them.
constexpr double halfTaps8[centre + 1] = {
    0.0, -0.003680084689299, -0.003295549444386, -0.00419537085372,
    -0.004730381774794, -0.00468496128388, -0.003898380868265, -0.002310749738145,
    0.0, 0.002797998177503, 0.005700089600404, 0.008217687667988,
    0.009818820743249, 0.01001440122848, 0.008464692784171, 0.00506503018215,
    0.0, -0.006200986327179, -0.01271980740936, -0.0184921254397,
    -0.0223482790549, -0.02315536058161, -0.01999130730604, -0.01229741111943,
    0.0, 0.01642354759425, 0.03595371120524, 0.05710912704728,
    0.07809273519824, 0.09699390467079, 0.1120116543772, 0.1216680470651,
    0.125,
};
using TapTable = std::array<double, numTaps>;

constexpr TapTable mirrored (const double (&half)[centre + 1])
{
    TapTable taps {};
    for (int k = 0; k <= centre; ++k)
    {
        taps[(size_t) k] = half[k];
        taps[(size_t) (numTaps - 1 - k)] = half[k];
    }
    return taps;
}

alignas (16) constexpr TapTable decimationTaps2 = mirrored (halfTaps2);
alignas (16) constexpr TapTable decimationTaps4 = mirrored (halfTaps4);
alignas (16) constexpr TapTable decimationTaps8 = mirrored (halfTaps8);
} // namespace

const double* tapsForFactor (int factor) noexcept
{
    if (factor == 2)
        return decimationTaps2.data();
    if (factor == 4)
        return decimationTaps4.data();
    return decimationTaps8.data();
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

void Decimator::process (StereoSample* sub, const StereoSample* dry, int count, int factor, const double* taps,
                         StereoSample* out, StereoSample* dryOut) noexcept
{
    using decimation::numTaps;
    if (count <= 0)
        return;

    const int q = decimationRingIndex;
    const int total = count * factor;

    // The 64 subsamples before this stretch, oldest first, right before it; the rings hold
    // the 65 most recent from q on.
    StereoSample* history = sub - historyLength;
    StereoSample dryHistory[historyLength];
    for (int m = 0; m < historyLength; ++m)
    {
        history[m] = { decimationRingA[q + 1 + m], decimationRingB[q + 1 + m] };
        dryHistory[m] = { dryRingA[q + 1 + m], dryRingB[q + 1 + m] };
    }

    // Every input sample's window ends with its first subsample.
    dsp::stereoDotProducts65 (&history[0].a, factor, count, taps, &out[0].a);
    // The dry pair 32 subsamples back: an input pair of this stretch, or one before it.
    const int delay = decimation::centre / factor;
    for (int k = 0; k < std::min (count, delay); ++k)
        dryOut[k] = dryHistory[historyLength + k * factor - decimation::centre];
    if (count > delay)
        std::copy (dry, dry + count - delay, dryOut + delay);

    // The rings take the last 65 subsamples; places whose subsample is older than this
    // stretch already hold it.
    const int newIndex = (q + total) % numTaps;
    for (int m = std::max (0, numTaps - total); m < numTaps; ++m)
    {
        const int s = total - numTaps + m;
        const int p = (newIndex + m) % numTaps;
        const StereoSample d = s % factor == 0 ? dry[s / factor] : StereoSample();
        decimationRingA[p] = decimationRingA[p + numTaps] = sub[s].a;
        decimationRingB[p] = decimationRingB[p + numTaps] = sub[s].b;
        dryRingA[p] = dryRingA[p + numTaps] = d.a;
        dryRingB[p] = dryRingB[p + numTaps] = d.b;
    }
    decimationRingIndex = newIndex;
}

} // namespace tessaline
