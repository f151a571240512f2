#pragma once

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessaline
{

/** The JUCE parameter object of a parameter table row, with the given plain default. */
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterInfo& info, float defaultValue);

/** The plain value of a parameter object of the given class. */
float plainValueOf (const juce::RangedAudioParameter& p, ParameterClass c) noexcept;

} // namespace tessaline
