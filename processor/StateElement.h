#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessaline
{

/** Tag of the state element: the plug-in code QTSL as a decimal 32-bit integer. */
inline constexpr const char* stateTag = "1364480844";

/** Number of attributes in a state element. */
inline constexpr int stateAttributeCount = 169;

/** Name of the state attribute of one band's kind (band position 0..6, not the parameter's ID). */
juce::String bandAttributeName (int kind, int band);

/** Reads a state element out of the binary XML form, or nothing when the bytes do not hold
    a whole element with the state tag. */
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes);

/** Sets a parameter from a normalised value and tells its listeners, without a change
    gesture (the two halves of setValueNotifyingHost). */
void setParameterNotifying (juce::AudioProcessorParameter& parameter, float normalisedValue);

} // namespace tessaline
