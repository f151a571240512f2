#pragma once

#include "engine/BandChain.h"
#include "engine/BlockList.h"
#include "engine/Decimator.h"
#include "engine/EngineHost.h"
#include "engine/StereoSample.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaline
{

/** The path flags of a band's snapshot. */
constexpr uint8_t snapshotOnMask = BandSnapshot::onLBit | BandSnapshot::onRBit | BandSnapshot::onMBit | BandSnapshot::onSBit;

inline uint8_t onFlags (const BandPath& p) noexcept
{
    return (uint8_t) ((p.onL ? BandSnapshot::onLBit : 0) | (p.onR ? BandSnapshot::onRBit : 0)
                      | (p.onM ? BandSnapshot::onMBit : 0) | (p.onS ? BandSnapshot::onSBit : 0));
}

/** The paths and countdowns a snapshot keeps. */
inline BandPath pathOf (const BandSnapshot& s) noexcept
{
    BandPath p;
    p.onL = (s.flags & BandSnapshot::onLBit) != 0;
    p.onR = (s.flags & BandSnapshot::onRBit) != 0;
    p.onM = (s.flags & BandSnapshot::onMBit) != 0;
    p.onS = (s.flags & BandSnapshot::onSBit) != 0;
    p.fadeL = s.fade[BandSnapshot::fadeL];
    p.fadeR = s.fade[BandSnapshot::fadeR];
    p.fadeMS = s.fade[BandSnapshot::fadeMS];
    p.fadeLinP = s.fade[BandSnapshot::fadeLinP];
    p.fadeCoef = s.fade[BandSnapshot::fadeCoef];
    return p;
}

/** Whether a band with this snapshot runs in the time-reversed pass: linear phase, or fading
    in or out of it. */
inline bool takesPartInReverse (const BandSnapshot& s) noexcept
{
    return s.linP() || s.fade[BandSnapshot::fadeLinP] > 0;
}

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
