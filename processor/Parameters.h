#pragma once

#include "engine/EngineHost.h"

#include <array>
#include <cmath>

namespace tessaline
{

/** The JUCE class a parameter is made of. */
enum class ParameterClass
{
    boolean,
    floating,
    integer
};

/** The pair of range functions a float parameter maps its plain value with. */
enum class RangeMapping
{
    none,
    symmetric,
    logFrequency,
    linear
};

/** Where a parameter sits besides its host index. */
enum : int
{
    bypassSlot = -1, ///< held as fxBypassParameter
    monitorSlot = -2 ///< held as fxModeParameter (the monitor mode)
};

/** One row of the parameter set: everything the processor, the state and the tests need. */
struct ParameterInfo
{
    const char* id;
    const char* name;
    ParameterClass parameterClass;
    float minimum;
    float maximum;
    float defaultValue;          ///< plain default (overridden by the user settings where settingsKey is set)
    RangeMapping mapping;
    int tableEntry;              ///< index into parameterTable, or bypassSlot / monitorSlot
    const char* settingsKey;     ///< user-settings key of the default, or nullptr
    const char* settingsDefault; ///< text default for that key
};

constexpr int numParameters = 57; ///< the processor's own parameters (host indices 0..56)

/** Host indices of the parameters outside the band families. */
enum HostIndex : int
{
    hostBypass = 0,
    hostVolGain = 1,
    hostFirstGain = 2,
    hostFirstFreq = 9,
    hostFirstBW = 16,
    hostFirstSlope = 23,
    hostFirstEna = 30,
    hostFirstType = 37,
    hostFirstLinP = 44,
    hostSelectedBand = 51,
    hostMonitorMode = 52,
    hostEnaAB = 53,
    hostProcessingMode = 54,
    hostUpsampling = 55,
    hostResol = 56
};

/** The 57 parameters in host order. */
const std::array<ParameterInfo, numParameters>& parameterInfoTable();

//==============================================================================
// Range functions: (start, end, value) -> value.

/** -18..18 style symmetric map, normalised to plain. */
inline float symmetricFrom0To1 (float start, float end, float value) noexcept { return (end - start) * value - end; }
/** Plain to normalised for the symmetric map. */
inline float symmetricTo0To1 (float start, float end, float value) noexcept { return (value + end) / (end - start); }

/** Normalised to Hz: 16 * 10^(3.09691 x), computed in double and rounded to float. */
inline float logFrequencyFrom0To1 (float, float, float value) noexcept
{
    return (float) (16.0 * std::pow (10.0, (double) 3.09691f * (double) value));
}

/** Hz to normalised, in single precision throughout. */
inline float logFrequencyTo0To1 (float, float, float value) noexcept
{
    const float product = value * 0.0625f;
    const float lg = std::log10 (product);
    return lg / 3.09691f;
}

inline float linearFrom0To1 (float start, float end, float value) noexcept { return start + (end - start) * value; }
inline float linearTo0To1 (float start, float end, float value) noexcept { return (value - start) / (end - start); }

/** The leading decimal integer of a text (an optional sign, then digits), 0 if it does not
    begin with one; values beyond the int range give the nearest int. */
int leadingInteger (const char* text) noexcept;

} // namespace tessaline
