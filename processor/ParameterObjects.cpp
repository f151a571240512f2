/*
 * Builds JUCE parameter objects from rows of the parameter table and reads their plain values
 * back. createParameter picks a Bool, Int or Float object from the row's class, and only float
 * rows get a range, whose remap pair makeRange takes from the row's mapping. plainValueOf casts to
 * a concrete class, so the class passed must be the one the object was created with.
 */
#include "processor/ParameterObjects.h"

namespace tessaline
{

namespace
{
juce::NormalisableRange<float> makeRange (const ParameterInfo& s)
{
    using Fn = juce::NormalisableRange<float>::ValueRemapFunction;
    Fn from, to;
    switch (s.mapping)
    {
        case RangeMapping::symmetric:    from = symmetricFrom0To1;    to = symmetricTo0To1;    break;
        case RangeMapping::logFrequency: from = logFrequencyFrom0To1; to = logFrequencyTo0To1; break;
        // Rows without a mapping fall back to the linear pair.
        case RangeMapping::linear:
        case RangeMapping::none:         from = linearFrom0To1;       to = linearTo0To1;       break;
    }
    return { s.minimum, s.maximum, std::move (from), std::move (to) };
}
} // namespace

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterInfo& s, float defaultValue)
{
    const juce::ParameterID pid { s.id, 1 };
    switch (s.parameterClass)
    {
        case ParameterClass::boolean:
            // A boolean starts on when its default is at least 0.5.
            return std::make_unique<juce::AudioParameterBool> (pid, s.name, defaultValue >= 0.5f);
        case ParameterClass::integer:
            // The int casts truncate: a default of 1.9 starts at 1.
            return std::make_unique<juce::AudioParameterInt> (pid, s.name, (int) s.minimum, (int) s.maximum, (int) defaultValue);
        case ParameterClass::floating:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (pid, s.name, makeRange (s), defaultValue);
}

float plainValueOf (const juce::RangedAudioParameter& p, ParameterClass c) noexcept
{
    switch (c)
    {
        case ParameterClass::floating: return static_cast<const juce::AudioParameterFloat&> (p).get();
        case ParameterClass::integer:  return (float) static_cast<const juce::AudioParameterInt&> (p).get();
        case ParameterClass::boolean:  return static_cast<const juce::AudioParameterBool&> (p).get() ? 1.0f : 0.0f;
    }
    // Reached only for a class value outside the three enumerators.
    return 0.0f;
}

} // namespace tessaline
