#pragma once

#include "engine/BandChain.h"
#include "engine/Decimator.h"
#include "engine/EngineHost.h"
#include "engine/StereoSample.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaline
{

/** What one call of the block operation reads at its start and keeps for all its samples. */
struct BlockState
{
    bool bypassedCall = false, bypassOn = false, analyzerOn = false, anyRamp = false;
    int monitor = 0;
    int subsamples = 1;
    const double* taps = nullptr;
    std::array<int, numBands> routing {};
    std::array<bool, numBands> linP {};
    std::array<BandWeights, numBands> weights {};
    std::array<BandPath, numBands> chainPath {};
    std::array<bool, numBands> fading {};
    std::array<size_t, numBands> fadingBands {}, chainBands {};
    size_t numFading = 0, numChain = 0;
};

/** The bands as the chains share them: each band's paths and countdowns, its current design,
    the settings the block operation last met it with, and the design a crossfade keeps. */
struct Bands
{
    static constexpr double fadeSeconds = 0.01; ///< the length of every crossfade

    std::array<BandPath, numBands> path {};
    std::array<BandCoefficients, numBands> coef {};
    std::array<bool, numBands> lastLinP {};
    std::array<int, numBands> lastSlope {}, lastType {}, lastRouting {};
    std::array<BandCoefficients, numBands> savedCoef {};
    std::array<uint32_t, numBands> savedSerial {}; // the serial under which the list keeps savedCoef, 0 = none
    int fadeLength = 0;                             // K, the crossfade length in host samples
};

/**
    The buffers a stretch of the block goes through: the input, the bands' subsamples (with room
    for the decimator's history before them), the dry input of the linear-phase modes, and the
    decimated and dry output.
*/
struct Stretch
{
    static constexpr int maxLength = 512;

    StereoSample in[maxLength], dryIn[maxLength], out[maxLength], dry[maxLength];
    StereoSample subsampleBuffer[Decimator::historyLength + maxLength * 8];
    StereoSample* subsamples() noexcept { return subsampleBuffer + Decimator::historyLength; }
    const StereoSample* output = out;
    const StereoSample* dryOutput = dry;
    Decimator decimator;

    /** One subsample through the decimator (its first one gives the input sample's output),
        or straight to the output without upsampling. */
    void decimateOrPass (const BlockState& block, int i, int j, double a, double b, double dryA, double dryB) noexcept
    {
        output = out;
        dryOutput = dry;
        if (block.subsamples > 1)
        {
            decimator.write (a, b, dryA, dryB);
            if (j == 0)
                decimator.read (block.taps, out[i].a, out[i].b, dry[i].a, dry[i].b);
        }
        else
        {
            out[i] = { a, b };
            dry[i] = { dryA, dryB };
        }
    }

    /** The whole stretch's subsamples through the decimator, or the output taken from where
        the subsamples and the dry input are without upsampling. */
    void decimate (const BlockState& block, int count, const StereoSample* dryInput) noexcept
    {
        if (block.subsamples > 1)
        {
            decimator.process (subsamples(), dryInput, count, block.subsamples, block.taps, out, dry);
            output = out;
            dryOutput = dry;
        }
        else
        {
            output = subsamples();
            dryOutput = dryInput;
        }
    }
};

} // namespace tessaline
