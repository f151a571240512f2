#pragma once

#include "processor/Parameters.h"

#include <array>
#include <cstdint>

namespace tessaline
{

class JucePlugin;

/**
    The editor's copy of every parameter's real (plain) value. The controls are set from it
    and the transfer-curve display draws from it, so neither reads the parameter objects
    while it draws. Message thread only.

    Band arrays are indexed by band position 0..6 (band "C1" is 0).
*/
struct ParameterCache
{
    bool bypass = false;
    int32_t monitorMode = 0;
    std::array<double, numBands> gain {};   ///< dB
    std::array<double, numBands> freq {};   ///< Hz
    std::array<double, numBands> bw {};     ///< octaves
    std::array<int32_t, numBands> slope {}; ///< code 0..3
    std::array<int32_t, numBands> ena {};   ///< routing code 0..5, 0 = band off
    std::array<int32_t, numBands> type {};  ///< filter type code 0..5
    std::array<bool, numBands> linP {};
    float volGain = 0.0f;                   ///< dB
    bool enaAB = false;
    float resol = 0.0f;                     ///< the display's vertical zoom factor
    int32_t processingMode = 0;
    int32_t upsampling = 0;
    int32_t selectedBand = 0;

    /**
        Stores the real value of the parameter at a host index, converted from its normalised
        value. An index that matches no parameter, or a value that is not a number, changes
        nothing. Bool fields become true for a real value other than 0; integer fields take
        the real value truncated toward zero.
    */
    void update (const JucePlugin& processor, int parameterIndex, float normalisedValue);

    /** Passes every parameter's current normalised value through update, in host order. */
    void fill (const JucePlugin& processor);
};

} // namespace tessaline
