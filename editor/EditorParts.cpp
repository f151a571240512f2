/*
 * Small helpers the editor shares: layout rounding, label and button factories, parameter reads
 * and writes, and a slider filter. The filter keeps a user's slider change from being overwritten
 * by parameter values until that change is written.
 */
#include "editor/EditorParts.h"
#include "processor/StateElement.h"

#include <cmath>

namespace tessaline
{

int roundProduct (int length, float fraction) noexcept
{
    // Rounds in the current rounding mode, which by default is to nearest with halves to even: a
    // length of 5 at 0.5f gives 2.5, which becomes 2.
    return (int) std::lrintf ((float) length * fraction);
}

void addEditorLabel (juce::Component& parent, std::unique_ptr<juce::Label>& label, const char* text,
                     juce::Justification justification)
{
    label = std::make_unique<juce::Label> ("new label", juce::translate (text));
    parent.addAndMakeVisible (*label);
    label->setFont (juce::Font (11.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

std::unique_ptr<juce::TextButton> makeEditorButton()
{
    return std::make_unique<juce::TextButton> ("new button");
}

//==============================================================================
void writeNormalised (juce::RangedAudioParameter& p, float normalisedValue)
{
    setParameterNotifying (p, normalisedValue);
}

void writeReal (juce::RangedAudioParameter& p, float realValue)
{
    // The real value goes through the parameter's own range into 0 to 1 before it is written.
    setParameterNotifying (p, p.convertTo0to1 (realValue));
}

void assignInteger (juce::RangedAudioParameter& p, int value)
{
    if (auto* intParameter = dynamic_cast<juce::AudioParameterInt*> (&p))
        *intParameter = value;
}

int integerValue (const juce::RangedAudioParameter& p)
{
    if (auto* intParameter = dynamic_cast<const juce::AudioParameterInt*> (&p))
        return intParameter->get();
    // A non-integer parameter gives its real value rounded to the nearest integer: 2.6 reads as 3.
    return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
}

//==============================================================================
void SliderValues::show (juce::Slider& slider, double normalisedValue)
{
    // A slider seen for the first time holds nothing of the user's yet.
    auto& last = settled.try_emplace (&slider, slider.getValue()).first->second;
    // A different value means the user moved the slider and noteWritten has not run for it yet, so
    // the parameter's value must not replace it.
    if (slider.getValue() != last)
        return;

    slider.setValue (normalisedValue, juce::dontSendNotification);
    // Reads the value back because the slider may hold a value other than the one passed in once
    // its own range or interval limits it.
    last = slider.getValue();
}

} // namespace tessaline
