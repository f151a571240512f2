#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace tessaline
{

/** The nearest integer of a single-precision product, halves to even (the default rounding):
    how the editor places a column or a row at a fraction of a length. */
int roundProduct (int length, float fraction) noexcept;

/** Makes a label in the editor's style (11 pt, not editable), adds it to a parent and shows it. */
void addEditorLabel (juce::Component& parent, std::unique_ptr<juce::Label>& label, const char* text,
                     juce::Justification justification);

/** A text button as the editor names its buttons. */
std::unique_ptr<juce::TextButton> makeEditorButton();

//==============================================================================
/** Writes a normalised value and notifies the processor and the host. */
void writeNormalised (juce::RangedAudioParameter&, float normalisedValue);

/** Writes a real value (dB, Hz, a code), clamped into the parameter's range. */
void writeReal (juce::RangedAudioParameter&, float realValue);

/** Assigns an integer to an integer parameter, which notifies only on a change. */
void assignInteger (juce::RangedAudioParameter&, int value);

/** The integer value of an integer parameter, read from the parameter object. */
int integerValue (const juce::RangedAudioParameter&);

//==============================================================================
/**
    Shows parameter values on the editor's sliders. A wheel step or a nudge sets a slider at once
    and writes its parameter only with the slider's asynchronous notification: until then the
    slider holds another value than the one it last showed or wrote, and the user's step wins
    over the parameter's value.
*/
class SliderValues
{
public:
    /** Sets a slider to a normalised value without notification, unless the slider holds a
        user's change that has not reached its parameter yet. */
    void show (juce::Slider&, double normalisedValue);

    /** Notes that the slider's current value has been written to its parameter. */
    void noteWritten (const juce::Slider& slider) { settled[&slider] = slider.getValue(); }

private:
    std::map<const juce::Slider*, double> settled; // the value each slider last showed or wrote
};

} // namespace tessaline
