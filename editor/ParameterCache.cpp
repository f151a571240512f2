/*
 * Keeps the editor's copy of the processor's parameters in real units. update matches a host index
 * first against the bypass and mode parameters, then against the processor's parameter table,
 * converts the normalised value and stores it in that entry's field. fill runs update over every
 * parameter the processor lists. An index that matches nothing changes no field.
 */
#include "editor/ParameterCache.h"
#include "processor/JucePlugin.h"

#include <cmath>

namespace tessaline
{

namespace
{
int32_t truncated (float real) noexcept
{
    // The cast truncates toward zero: 2.7 gives 2 and -1.5 gives -1.
    return (int32_t) real;
}
} // namespace

void ParameterCache::update (const JucePlugin& processor, int parameterIndex, float normalisedValue)
{
    // A bad value from a host or a state must not become undefined integer conversions.
    if (! std::isfinite (normalisedValue))
        return;

    auto matches = [parameterIndex] (const juce::AudioProcessorParameter* p)
    {
        // A null parameter never matches, so an absent parameter is skipped.
        return p != nullptr && p->getParameterIndex() == parameterIndex;
    };

    if (matches (processor.fxBypassParameter))
    {
        bypass = processor.fxBypassParameter->convertFrom0to1 (normalisedValue) != 0.0f;
        return;
    }

    if (matches (processor.fxModeParameter))
    {
        monitorMode = truncated (processor.fxModeParameter->convertFrom0to1 (normalisedValue));
        return;
    }

    for (int entry = 0; entry < numTableEntries; ++entry)
    {
        const auto* p = processor.parameterTable[(size_t) entry];
        if (! matches (p))
            continue;

        const float real = p->convertFrom0to1 (normalisedValue);

        // Per-band entries are laid out kind by kind, so entry 2 * numBands + 3 is kind 2 for band
        // 3.
        if (entry < numBands * 7)
        {
            const auto band = (size_t) (entry % numBands);
            switch (entry / numBands)
            {
                case kindGain:        gain[band] = real; break;
                case kindFrequency:   freq[band] = real; break;
                case kindBandwidth:   bw[band] = real; break;
                case kindSlope:       slope[band] = truncated (real); break;
                case kindRouting:     ena[band] = truncated (real); break;
                case kindType:        type[band] = truncated (real); break;
                case kindLinearPhase: linP[band] = real != 0.0f; break;
                default: break;
            }
            return;
        }

        switch (entry)
        {
            case entryVolGain:        volGain = real; break;
            case entryEnaAB:          enaAB = real != 0.0f; break;
            case entryResol:          resol = real; break;
            case entryProcessingMode: processingMode = truncated (real); break;
            case entryUpsampling:     upsampling = truncated (real); break;
            case entrySelectedBand:   selectedBand = truncated (real); break;
            default: break;
        }
        // The first matching entry ends the search, so a later entry with the same index is never
        // written.
        return;
    }
}

void ParameterCache::fill (const JucePlugin& processor)
{
    const auto& parameters = processor.getParameters();
    // Each parameter's current normalised value goes through update, with its position in the list
    // as the index.
    for (int i = 0; i < parameters.size(); ++i)
        update (processor, i, parameters[i]->getValue());
}

} // namespace tessaline
