#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline
{

/** The wheel rule shared by the gain, frequency and bandwidth sliders: one wheel notch moves
    at least one interval, Shift scales the step by shiftFactor (still at least one interval),
    and a disabled slider hands the wheel to its parent. */
void moveSliderByWheel (juce::Slider& slider, const juce::MouseEvent& e,
                        const juce::MouseWheelDetails& wheel, double shiftFactor);

/** Band gain and output gain: the value is the normalised 0..1 of -18..18 dB. */
class GainSlider : public juce::Slider
{
public:
    /** Creates the slider with its component name ("Gain" or "Output"). */
    explicit GainSlider (const juce::String& componentName);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double normalised) override;

    double minValue = -18.0;
    double maxValue = 18.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainSlider)
};

/** Band frequency, 16 Hz to 20 kHz on a logarithmic scale. */
class FreqSlider : public juce::Slider
{
public:
    /** Creates the slider with its component name ("Freq"). */
    explicit FreqSlider (const juce::String& componentName);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double normalised) override;

    /** Steps the frequency by 1, 10 or 100 Hz (below 100 Hz, below 1 kHz, above) and notifies
        the listeners asynchronously. */
    void nudge (bool up);

    /** The frequency in Hz that a normalised value stands for. */
    double frequencyFor (double normalised) const noexcept;

    /** The normalised value of a frequency in Hz, clamped to the slider's range. */
    double normalisedFor (double frequencyHz) const noexcept;

    double minValue = 16.0;
    double maxValue = 20000.0;
    double logRatio = 3.0969100130080562;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqSlider)
};

/** Bandwidth, 0.1 to 4.0 octaves. */
class BWSlider : public juce::Slider
{
public:
    /** Creates the slider with its component name ("BW"). */
    explicit BWSlider (const juce::String& componentName);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double normalised) override;

    double minValue = 0.1;
    double maxValue = 4.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSlider)
};

/** Slope: each interval doubles the slope, starting at minValue (6, or 12 with linear phase). */
class SlopeSlider : public juce::Slider
{
public:
    /** Creates the slider with its component name ("Slope"). */
    explicit SlopeSlider (const juce::String& componentName);

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double normalised) override;

    double minValue = 6.0;
    double maxValue = 48.0;

private:
    /** The normalised distance of one slope doubling: the slider's interval once it is set. */
    double stepSize() const noexcept;

    /** The slope its last position shows: 48 dB from a minimum of 6, 96 dB from 12. */
    double topValue() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlopeSlider)
};

/** log10 of a positive float by splitting it into exponent and mantissa and a quadratic fit on
    the mantissa; the slope slider's text parsing uses it. */
float fastLog10 (float x) noexcept;

} // namespace tessaline
