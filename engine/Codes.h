#pragma once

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

/** Low and high passes ignore the gain. */
constexpr bool isPass (int type) noexcept { return type == filterLowPass || type == filterHighPass; }

/** Slope codes of the low and high passes: one first-order section, or a cascade of one, two
    or four second-order sections. */
enum FilterSlope : int
{
    slope6dB = 0,
    slope12dB = 1,
    slope24dB = 2,
    slope48dB = 3
};

/** Band routing codes. */
enum BandRouting : int
{
    routingOff = 0,
    routingStereo = 1,
    routingLeft = 2,
    routingRight = 3,
    routingMid = 4,
    routingSide = 5
};

/** Processing mode codes. */
enum ProcessingMode : int
{
    modeLinearPhaseBest = 0,
    modeLinearPhaseGood = 1,
    modeLinearPhaseMedium = 2,
    modeLinearPhaseLow = 3,
    modeLinearPhaseAuto = 4,
    modeMinimumPhase = 5
};

/** N, the block length in host samples of a processing mode: 0 in Minimum Phase; "Linear
    Phase Auto" runs as Low in real time and as Best offline; an unknown code as Best. */
constexpr int blockLengthOfMode (int mode, bool offline) noexcept
{
    switch (mode)
    {
        case modeLinearPhaseGood: return 16384;
        case modeLinearPhaseMedium: return 8192;
        case modeLinearPhaseLow: return 4096;
        case modeLinearPhaseAuto: return offline ? 32768 : 4096;
        case modeMinimumPhase: return 0;
        case modeLinearPhaseBest:
        default: return 32768;
    }
}

/** Upsampling codes. */
enum UpsamplingCode : int
{
    upsamplingOff = 0,
    upsampling2x = 1,
    upsampling4x = 2,
    upsampling8x = 3,
    upsamplingAuto = 4
};

/** The factor of an upsampling code once "Auto" is resolved: 1, 2, 4 or 8 (any code above 2). */
constexpr int factorOfUpsampling (int code) noexcept
{
    return code <= upsamplingOff ? 1 : code == upsampling2x ? 2 : code == upsampling4x ? 4 : 8;
}

/** What "Auto" stands for at a host rate: x8 below 50 kHz, x4 below 100 kHz, x2 above. */
constexpr int automaticUpsamplingFor (double rate) noexcept
{
    return rate < 50000.0 ? upsampling8x : rate < 100000.0 ? upsampling4x : upsampling2x;
}

/** Monitor mode codes. */
enum MonitorMode : int
{
    monitorAll = 0,
    monitorLeftAndRight = 1,
    monitorLeft = 2,
    monitorRight = 3,
    monitorMid = 4,
    monitorSide = 5
};

} // namespace tessaline
