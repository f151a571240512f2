#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessaline
{

/** Tag of the state element: the plug-in code QTSL as a decimal 32-bit integer. */
inline constexpr const char* stateTag = "1364480844";

/** Number of attributes in a state element. */
inline constexpr int stateAttributeCount = 169;

/** A full state is a few kilobytes; a larger block (host chunk or settings file) is refused
    without being looked at. */
inline constexpr int maxStateBytes = 1 << 20;

/** Name of the state attribute of one band's kind (band position 0..6, not the parameter's ID). */
juce::String bandAttributeName (int kind, int band);

/** Reads a state element out of the binary XML form, or nothing when the bytes do not hold
    a whole element with the state tag. Blocks above maxStateBytes, and text that fails
    checkXmlText, never reach the parser. */
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes);

/** A double attribute's value: the decimal number at the start of the text after white space
    (sign, digits, one point, an exponent); "nan" and "inf" give NaN and infinity, numbers
    beyond the double range give infinity or zero, text without digits gives 0. Defined for
    any text, also for exponents and digit strings of any length. */
double readStateDouble (const juce::String& text);

/** An integer attribute's value: after white space, an optional sign and the decimal digits
    up to the first other character; text without such digits gives 0. Values outside the int
    range give the nearest int, so that clamping into a parameter's range still applies. */
int readStateInt (const juce::String& text);

/** Sets a parameter from a normalised value and tells its listeners, without a change
    gesture (the two halves of setValueNotifyingHost). */
void setParameterNotifying (juce::AudioProcessorParameter& parameter, float normalisedValue);

} // namespace tessaline
